#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// A modal dialog's exec() holds the test until it closes: this runs `step` on the next modal
// dialog of class T from inside that event loop. A different modal window, or none within a
// second, is a failure; the window found is closed so that the test goes on.
template <class T> void WhenModal(std::function<void(T&)> step, int triesLeft = 100) {
    QTimer::singleShot(10, [step = std::move(step), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* wanted = qobject_cast<T*>(modal)) {
            step(*wanted);
            return;
        }
        if (triesLeft > 0) {
            WhenModal<T>(std::move(step), triesLeft - 1);
            return;
        }
        ADD_FAILURE() << "the expected modal dialog " << T::staticMetaObject.className() << " did not show";
        if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
    });
}

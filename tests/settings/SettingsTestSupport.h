#pragma once

#include "CommonFiles/settings/SettingsMessage.h"

#include <ostream>

// A settings message as a failing check prints it.
inline void PrintTo(const SettingsMessage& m, std::ostream* os) {
    *os << "{\"" << m.text.toStdString() << "\", " << m.buttons << ", \"" << m.title.toStdString() << "\"}";
}

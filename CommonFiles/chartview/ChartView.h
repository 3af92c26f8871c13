#pragma once

#include "CommonFiles/charts/ChartModel.h"

#include <QChartView>

#include <functional>
#include <optional>

// A chart in a window: ChartDrawing's picture of a ChartModel, redrawn when the desktop's palette
// changes. Hovering a point shows what the window's tip function says about it; clicking one
// reports its model point (pointClicked), so a window can choose the same thing in its list.
class ChartView : public QChartView {
    Q_OBJECT
public:
    using Tipper = std::function<QString(const ChartSeries& series, const ChartPoint& point)>;

    explicit ChartView(QWidget* parent = nullptr);

    void setModel(ChartModel model);
    const ChartModel& model() const { return model_; }
    void setTipper(Tipper tipper) { tipper_ = std::move(tipper); }
    // Replaces one series' points (found by its tag) in the model and the drawing.
    void updateSeries(const ChartSeries& series);
    // The model point nearest to a drawn position of the series with this tag.
    std::optional<ChartPoint> pointAt(int tag, const QPointF& value) const;
    // What hovering that point shows ("" without a tip function).
    QString tipFor(int tag, const ChartPoint& point) const;

signals:
    void pointClicked(int tag, const ChartPoint& point);

protected:
    void changeEvent(QEvent* event) override;

private:
    void draw();
    void hovered(const QObject* series, const QPointF& value, bool state);
    void hoveredBar(const QObject* set, int index, bool state);

    ChartModel model_;
    Tipper tipper_;
};

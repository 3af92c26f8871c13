#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A chart as plain data: what a window draws and k48213ctl writes as an SVG file, built from the
// same objects the window's lists show (an explanation, a write plan, the run journal). Nothing
// here draws; ChartDrawing (CommonFiles/chartview) makes the one picture of it that both show.
// Header only: the drawing, loaded into k48213ctl as a module, needs no code of this folder.

// One point of a series. On a time axis x is the collector's local wall-clock time as milliseconds
// since the epoch read as if it were UTC (ChartTime); on a category axis the category's index.
struct ChartPoint {
    double x = 0.0;
    double y = 0.0;
    std::int32_t item = -1; // what the point stands for where it came from (a reading, a plan entry)
};

struct ChartSeries {
    enum class Kind {
        Line,   // the points joined
        Steps,  // each point's value held until the next point
        Points, // markers only
        Floor,  // markers along the bottom of the plot: slots or readings without a value (y unused)
        Level,  // a horizontal line across the plot at points[0].y
        Edge,   // a vertical line across the plot at points[0].x
        Bars,   // a stacked bar part per point: y high, in category x
    };
    enum class Axis { Left, Right };
    // Colours by meaning; the drawing takes them from the desktop's palette (Text, Highlight) or
    // from a set of distinct hues made lighter on a dark palette.
    enum class Colour { Text, Muted, Highlight, Blue, Orange, Green, Red, Purple, Brown, Pink, Teal, Grey };
    enum class Marker { Circle, Square, Diamond, Triangle, Star };

    QString name; // the legend's text
    Kind kind = Kind::Points;
    Axis axis = Axis::Left;
    Colour colour = Colour::Blue;
    Marker marker = Marker::Circle;
    double markerSize = 7.0;
    bool dashed = false;
    bool legend = true;
    // What the builder means by the series (its own enumeration), so that a window can say what a
    // hovered point is.
    int tag = 0;
    std::vector<ChartPoint> points;

    // A series without points yet, as the chart builders start each one.
    static ChartSeries Of(int tag, const QString& name, Kind kind, Colour colour,
                          Marker marker = Marker::Circle, double markerSize = 7.0) {
        ChartSeries s;
        s.tag = tag;
        s.name = name;
        s.kind = kind;
        s.colour = colour;
        s.marker = marker;
        s.markerSize = markerSize;
        return s;
    }
};

struct ChartModel {
    enum class XAxis { Time, Categories };

    QString title;
    XAxis xAxis = XAxis::Time;
    QString xTitle;
    QString leftTitle;
    QString rightTitle; // "" when no series is on the right axis
    // The span of the time axis (ms); from the points when both are 0.
    double xMin = 0.0;
    double xMax = 0.0;
    QStringList categories; // XAxis::Categories: the bars' labels, left to right
    std::vector<ChartSeries> series;

    // The series of a tag, nullptr when there is none.
    const ChartSeries* byTag(int tag) const {
        for (const ChartSeries& s : series)
            if (s.tag == tag) return &s;
        return nullptr;
    }
    bool hasRightAxis() const {
        for (const ChartSeries& s : series)
            if (s.axis == ChartSeries::Axis::Right) return true;
        return false;
    }
};

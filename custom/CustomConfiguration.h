#pragma once

#include <QLatin1String>

class QTXConfiguration;

// The source's key paths, written once (DefineTree defines them in this order).
namespace SourceKeys {
inline constexpr QLatin1String Group("K48213");
inline constexpr QLatin1String SiteId("K48213\\SITE_ID");
inline constexpr QLatin1String SqlUserName("K48213\\SQL_USERNAME");
inline constexpr QLatin1String SqlPassword("K48213\\SQL_PASSWORD");
inline constexpr QLatin1String SqlUrl("K48213\\SQL_URL");
inline constexpr QLatin1String DataTable("K48213\\DATA_TABLE");
} // namespace SourceKeys

// The source product's settings (group K48213) and their defaults; start-up calls DefineTree after
// the common keys, so these come last in definition order.
class CustomConfiguration {
public:
    static void DefineTree(QTXConfiguration& config);
};

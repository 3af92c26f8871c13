/*
 * Joins each NAME and value into one NAME=value item and hands all items of an entry to
 * sd_journal_sendv in a single call.
 */
#include "platform/service/SystemdJournal.h"

#include <QtGlobal>

#include <systemd/sd-journal.h>
#include <sys/uio.h>

#include <vector>

bool SystemdJournal::UnderSystemd() {
    return qEnvironmentVariableIsSet("JOURNAL_STREAM") || qEnvironmentVariableIsSet("INVOCATION_ID");
}

bool SystemdJournal::send(const Fields& fields) {
    // The library takes "NAME=value" items; a value may hold line breaks.
    std::vector<QByteArray> items;
    items.reserve(static_cast<std::size_t>(fields.size()));
    std::vector<iovec> parts;
    parts.reserve(static_cast<std::size_t>(fields.size()));
    for (const auto& [name, value] : fields) {
        // items was reserved, so no push_back moves the buffers that parts points into.
        items.push_back(name + '=' + value);
        parts.push_back({items.back().data(), static_cast<std::size_t>(items.back().size())});
    }
    return sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) >= 0;
}

#include "platform/service/SystemdJournal.h"

#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void appendLittleEndian64(QByteArray& out, quint64 n) {
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((n >> (8 * i)) & 0xff));
}

} // namespace

SystemdJournal::SystemdJournal(QByteArray socketPath) : socketPath_(std::move(socketPath)) {}

bool SystemdJournal::UnderSystemd() {
    return qEnvironmentVariableIsSet("JOURNAL_STREAM") || qEnvironmentVariableIsSet("INVOCATION_ID");
}

QByteArray SystemdJournal::Serialize(const Fields& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        out += name;
        if (!value.contains('\n')) {
            out += '=' + value + '\n';
            continue;
        }
        out += '\n';
        appendLittleEndian64(out, static_cast<quint64>(value.size()));
        out += value + '\n';
    }
    return out;
}

bool SystemdJournal::send(const Fields& fields) {
    const QByteArray payload = Serialize(fields);
    if (sendDatagram(payload, -1)) return true;
    return errno == EMSGSIZE && sendInMemoryFile(payload);
}

bool SystemdJournal::sendDatagram(const QByteArray& payload, int descriptor) {
    if (socketPath_.isEmpty() || socketPath_.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath_.constData(), static_cast<std::size_t>(socketPath_.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    iovec part{const_cast<char*>(payload.constData()), static_cast<std::size_t>(payload.size())};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath_.size());
    message.msg_iov = &part;
    message.msg_iovlen = descriptor < 0 ? 1 : 0;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    ssize_t sent = -1;
    do {
        sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return sent >= 0;
}

bool SystemdJournal::sendInMemoryFile(const QByteArray& payload) {
    const int memory = ::memfd_create("k48213-journal", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0) return false;
    bool ok = ::write(memory, payload.constData(), static_cast<std::size_t>(payload.size())) == payload.size() &&
              ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (ok) ok = sendDatagram(QByteArray(), memory);
    ::close(memory);
    return ok;
}

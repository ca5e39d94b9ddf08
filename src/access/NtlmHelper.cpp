// The program's NTLM helper: runs the handshakes of domain credential checks for the program that
// started it, against the mechanism, so that a fault or a leak of the mechanism ends this process and
// never the program. It answers checks on descriptor 3, one at a time, and ends when the program
// closes its side.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "access/SSPIValidatePassword.h"
#include "platform/auth/HelperWire.h"
#include "platform/auth/helper/MechanismProvider.h"

namespace {

using auth::wire::Op;

constexpr int Channel = 3;

// The answer to one check; nothing for a request not understood.
std::optional<std::string> Answer(const std::string& body) {
    auth::wire::Reader request(body);
    Op op{};
    std::string domain, user, password;
    if (!request.Operation(op) || op != Op::Check || !request.Bytes(domain) || !request.Bytes(user) ||
        !request.Bytes(password) || !request.Complete())
        return std::nullopt;
    return auth::wire::Writer(Op::Check).U32(SSPILogon(domain, user, password)).Body();
}

}  // namespace

int main() {
    struct stat channel {};
    if (::fstat(Channel, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fprintf(stderr, "This helper is started by the program; it has nothing to do on its own.\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    auth::helper::RegisterMechanismSecur32();
    if (!auth::wire::SendFrame(Channel, auth::wire::Writer(Op::Ready).Body(), std::nullopt)) return 1;
    for (std::string request; auth::wire::ReceiveFrame(Channel, request, std::nullopt);) {
        const std::optional<std::string> reply = Answer(request);
        if (!reply || !auth::wire::SendFrame(Channel, *reply, std::nullopt)) return 1;
    }
    return 0;
}

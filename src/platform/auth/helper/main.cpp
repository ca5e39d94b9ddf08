// The program's NTLM helper: runs the credential handshakes of domain checks for the program that
// started it, so that a fault or a leak of the mechanism ends this process and never the program.
// It answers requests on descriptor 3, one at a time, and ends when the program closes its side.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/auth/HelperWire.h"
#include "platform/auth/Sspi.h"
#include "platform/auth/helper/Mechanism.h"

namespace {

using namespace auth;
using wire::Op;

constexpr int Channel = 3;

std::optional<helper::Capacity> ReadCapacity(wire::Reader& request) {
    uint32_t present = 0, bytes = 0;
    if (!request.U32(present) || !request.U32(bytes)) return std::nullopt;
    return present ? helper::Capacity(bytes) : helper::Capacity();
}

// The credential of a step: the one named, or one acquired now. False for a request not understood.
bool StepCredential(helper::Mechanism& mechanism, wire::Reader& request, uint32_t& credential, int32_t& status) {
    status = SEC_E_OK;
    if (!request.U32(credential)) return false;
    if (credential) return true;
    uint32_t use = 0, withIdentity = 0;
    helper::Identity identity;
    if (!request.U32(use) || !request.U32(withIdentity) || !request.Bytes(identity.user) ||
        !request.Bytes(identity.domain) || !request.Bytes(identity.password))
        return false;
    status = mechanism.Acquire(use, withIdentity ? std::optional(identity) : std::nullopt, credential);
    return true;
}

// The reply to one request: empty for a request that has none, nothing for one not understood.
std::optional<std::string> Answer(helper::Mechanism& mechanism, const std::string& body) {
    wire::Reader request(body);
    Op op{};
    if (!request.Operation(op)) return std::nullopt;
    uint32_t credential = 0, context = 0;
    switch (op) {
        case Op::Initialize:
        case Op::Accept: {
            int32_t status = SEC_E_OK;
            std::string target, input, output;
            if (!StepCredential(mechanism, request, credential, status) || !request.U32(context)) return std::nullopt;
            if (op == Op::Initialize && !request.Bytes(target)) return std::nullopt;
            const auto capacity = request.Bytes(input) ? ReadCapacity(request) : std::nullopt;
            if (!capacity || !request.Complete()) return std::nullopt;
            if (status >= 0)
                status = op == Op::Initialize
                             ? mechanism.Initialize(credential, context, target, input, *capacity, output)
                             : mechanism.Accept(credential, context, input, *capacity, output);
            return wire::Writer(op).U32(static_cast<uint32_t>(status)).U32(credential).U32(context).Bytes(output).Body();
        }
        case Op::DeleteContext:
            if (!request.U32(context) || !request.Complete()) return std::nullopt;
            mechanism.DeleteContext(context);
            return std::string();
        case Op::FreeCredentials:
            if (!request.U32(credential) || !request.Complete()) return std::nullopt;
            mechanism.FreeCredentials(credential);
            return std::string();
        default: return std::nullopt;
    }
}

}  // namespace

int main() {
    struct stat channel {};
    if (::fstat(Channel, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fprintf(stderr, "This helper is started by the program; it has nothing to do on its own.\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    helper::Mechanism mechanism;
    if (!wire::SendFrame(Channel, wire::Writer(Op::Ready).U32(helper::Mechanism::Available()).Body(), std::nullopt))
        return 1;
    for (std::string request; wire::ReceiveFrame(Channel, request, std::nullopt);) {
        const std::optional<std::string> reply = Answer(mechanism, request);
        if (!reply || (!reply->empty() && !wire::SendFrame(Channel, *reply, std::nullopt))) return 1;
    }
    return 0;
}

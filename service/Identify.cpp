// Identifying user and PC, the first step of the logon, the password change and the second
// password reissue stage.
#include "Crypto.h"
#include "Service.h"

#include <set>

namespace TolvaneService {

// Turns a client's claim of user and PC into a stored logon at kStageA, which the later steps of
// each exchange pick up by its id. IdentifyPc decrypts the claim and looks for the PC under the
// claimed key version. It then seals two fresh step keys into a new logon, asks the client to try
// another version, or refuses. LiveLogon finds the logon again for the next step and StepKeys
// opens its keys. KeyVersionOf gives 1 to 3, or 0 for other text, which stands for no version.
int KeyVersionOf(const std::string& text) {
    return text == "1" || text == "2" || text == "3" ? text[0] - '0' : 0;
}

// A logon at another stage counts as none, so a step works only on what the step before it left
// behind. An age of exactly kLogonLifetime still passes.
std::optional<Logon> LiveLogon(Context& ctx, const std::string& logonId, int stage) {
    auto logon = ctx.store.findLogon(logonId);
    if (!logon || logon->stage != stage || Now() - logon->created > kLogonLifetime) {
        return std::nullopt;
    }
    return logon;
}

// `key` and `iv` are those of the calling exchange. `binding` is stored as the logon's reqkey,
// which a later step must match, and also names the record of versions already tried.
Identified IdentifyPc(Context& ctx, const PcClaim& claim, const std::string& key,
                      const std::string& iv, const std::string& binding) {
    Identified out;
    auto refuse = [&out](const char* message) {
        out.reply = Refusal(message);
        return out;
    };
    std::string rawUser, userId, pcid1;
    if (claim.marker1 != "W" || claim.marker2 != "I" ||
        !AesDecryptText(claim.user, key, iv, rawUser) ||
        !AesDecryptText(claim.pcid1, key, iv, pcid1) || !ClientTextToUtf8(rawUser, userId) ||
        !IsDigest(pcid1)) {
        return refuse(Msg::kCannotProceed);
    }
    std::string digest;
    if (!UserDigest(ctx, userId, digest)) return refuse(Msg::kBadUserOrPassword);
    const int version = KeyVersionOf(claim.keyVersion);
    if (version == 0) return refuse(Msg::kCannotProceed);

    const std::string triedKey = "tried:" + binding;
    if (auto terminal = ctx.store.findTerminal(userId, version, pcid1)) {
        ctx.store.removeSetting(triedKey);
        std::string pcid2;
        // The replies below cut pcid2 up to offset 40: k1 takes characters 0-15 as key and 16-31
        // as IV, k2 takes 8-23 and 24-39.
        if (!Unseal(ctx.masterKey, terminal->pcid2, pcid2) || pcid2.size() < 40) {
            return refuse(Msg::kCannotProceed);
        }
        const std::string k1x = RandomToken(16), k2x = RandomToken(16);
        Logon logon;
        logon.logonId = RandomToken(32);
        logon.reqkey = binding;
        logon.userId = userId;
        logon.terminalId = terminal->id;
        logon.keyVersion = version;
        // Both step keys are sealed as one 32-character text, which StepKeys splits at 16 into key
        // and IV.
        logon.sealedKeys = Seal(ctx.masterKey, k1x + k2x);
        logon.stage = kStageA;
        logon.created = Now();
        ctx.store.addLogon(logon);
        out.outcome = Identified::kKnown;
        out.logon = logon;
        out.reply = JsonObject()
                        .add("r", "S")
                        .add("id", logon.logonId)
                        .add("k1", AesEncryptText(k1x, pcid2.substr(0, 16), pcid2.substr(16, 16)))
                        .add("k2", AesEncryptText(k2x, pcid2.substr(8, 16), pcid2.substr(24, 16)))
                        .str();
        return out;
    }

    // Not known under this version: let the client try another version the user has a PC
    // under, each at most once per page, so the exchange cannot circle.
    const std::string tried = ctx.store.setting(triedKey, "") + claim.keyVersion;
    std::set<int> candidates;
    for (const auto& t : ctx.store.terminalsOf(userId)) {
        if (tried.find(static_cast<char>('0' + t.keyVersion)) == std::string::npos) {
            candidates.insert(t.keyVersion);
        }
    }
    if (candidates.empty()) {
        ctx.store.removeSetting(triedKey);
        return refuse(Msg::kTerminalUnknown);
    }
    ctx.store.setSetting(triedKey, tried);
    const int current = ctx.currentKeyVersion();
    // The current version is preferred, else the highest. With PCs under 1 and 3, current version
    // 2 and a claim of "2", the client is sent to 3, then to 1; after that `tried` is "231", no
    // candidate is left and the PC is refused.
    const int next = candidates.count(current) ? current : *candidates.rbegin();
    out.outcome = Identified::kRetry;
    out.reply = JsonObject().add("r", "P").add("v", std::to_string(next)).str();
    return out;
}

bool StepKeys(Context& ctx, const Logon& logon, std::string& key, std::string& iv) {
    std::string keys;
    if (!Unseal(ctx.masterKey, logon.sealedKeys, keys) || keys.size() != 32) return false;
    key = keys.substr(0, 16);
    iv = keys.substr(16, 16);
    return true;
}

}  // namespace TolvaneService

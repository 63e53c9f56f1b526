// The logon exchange "w.WSign": step A identifies user and PC, B proves the password, C and D
// move the PC to a newer key version.
#include "Crypto.h"
#include "Service.h"


namespace TolvaneService {

namespace {

// Runs the four steps of the logon exchange, each holding the store's mutex while it works on the
// Logon record left by the step before. Step A creates the record through IdentifyPc; B finds it
// by id, C by the user's latest logon at kStageB, and D by the token C handed out. The stage
// carries the order: A, spent, B, C, spent again, done. The age is counted from step A throughout,
// so all steps share one kLogonLifetime.
std::string StepA(Context& ctx, const ExchangeRequest& rq) {
    const std::string reqkey = rq.field("p3");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    if (!UsableRequestKey(ctx, reqkey, rq.jsessionid, {"logon", "account"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    const PcClaim claim{rq.field("p1"), rq.field("p2"), rq.field("p4"), rq.field("p5"),
                        rq.field("p6")};
    return IdentifyPc(ctx, claim, ctx.texts.logonKey, ctx.texts.logonIv, reqkey).reply;
}

// Proves the password: the client sends the user's digest encrypted under the step keys of step A,
// and it must equal the stored one. Success puts the request key into kAuthenticated, the state
// HandBack asks for.
std::string StepB(Context& ctx, const ExchangeRequest& rq) {
    const std::string id = rq.field("p1"), p2 = rq.field("p2"), reqkey = rq.field("p3");
    const std::string p4 = rq.field("p4");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    auto logon = LiveLogon(ctx, id, kStageA);
    // The request key must be the one step A was started with, so a logon id cannot be carried
    // over to another page.
    if (!logon || logon->reqkey != reqkey ||
        !UsableRequestKey(ctx, reqkey, rq.jsessionid, {"logon", "account"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    // The logon id answers one password only; a retry starts again with step A.
    logon->stage = kStageSpent;
    // Stored before the password is looked at, so each refusal below leaves the id spent.
    ctx.store.updateLogon(*logon);
    std::string key, iv, sent, digest;
    // p4 must repeat the version of step A. Unusable text gives 0, which no stored logon has, as
    // IdentifyPc refuses it.
    if (KeyVersionOf(p4) != logon->keyVersion || !StepKeys(ctx, *logon, key, iv)) {
        return Refusal(Msg::kCannotProceed);
    }
    if (!AesDecryptText(p2, key, iv, sent) ||
        !UserDigest(ctx, logon->userId, digest) || !SameSecret(sent, digest)) {
        return Refusal(Msg::kBadUserOrPassword);
    }
    logon->stage = kStageB;
    ctx.store.updateLogon(*logon);
    ctx.store.setRequestKeyState(reqkey, kAuthenticated, logon->userId);
    return JsonObject().add("r", "S").str();
}

std::string StepC(Context& ctx, const ExchangeRequest& rq) {
    const std::string p1 = rq.field("p1"), marker1 = rq.field("p2"), marker2 = rq.field("p3");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    std::string rawUser, userId;
    if (marker1 != "W" || marker2 != "I" ||
        !AesDecryptText(p1, ctx.texts.logonKey, ctx.texts.logonIv, rawUser) ||
        !ClientTextToUtf8(rawUser, userId)) {
        return Refusal(Msg::kCannotProceed);
    }
    // The client sends a user here, not a logon id, so the newest logon with a proven password is
    // taken and its own request key is checked against the caller's session.
    auto logon = ctx.store.latestLogon(userId, kStageB);
    if (!logon || Now() - logon->created > kLogonLifetime ||
        !UsableRequestKey(ctx, logon->reqkey, rq.jsessionid, {"logon", "account"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    // The private key stays sealed in the logon. The client gets the public half and the token by
    // which step D finds this record.
    const RsaKeyPair pair = GenerateRsaKeyPair();
    logon->stage = kStageC;
    logon->token = RandomToken(32);
    logon->sealedRsa = Seal(ctx.masterKey, pair.privateKeyPem);
    ctx.store.updateLogon(*logon);
    return JsonObject()
        .add("r", "S")
        .add("u", logon->token)
        .add("pubkey", PercentEncode(pair.publicKeyBase64))
        .str();
}

std::string StepD(Context& ctx, const ExchangeRequest& rq) {
    const std::string marker1 = rq.field("p1"), marker2 = rq.field("p2");
    const std::string pcidenc1 = rq.field("p3"), pcidenc2 = rq.field("p4"), token = rq.field("p5");
    const std::string uidenc = rq.field("p6"), pwdenc = rq.field("p7"), p8 = rq.field("p8");
    const std::string id = rq.field("p9"), pcidold1 = rq.field("p10"), p11 = rq.field("p11");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    // An empty token is never looked up, so it cannot match a logon that has none yet.
    auto logon = token.empty() ? std::nullopt : ctx.store.logonByToken(token);
    if (!logon || logon->stage != kStageC || logon->logonId != id ||
        Now() - logon->created > kLogonLifetime ||
        !UsableRequestKey(ctx, logon->reqkey, rq.jsessionid, {"logon", "account"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    // The token and its key pair serve one step D.
    std::string privateKey;
    const bool keyOk = Unseal(ctx.masterKey, logon->sealedRsa, privateKey);
    logon->stage = kStageSpent;
    logon->sealedRsa.clear();
    // Stored before the checks, so a failed step D also ends the exchange. Whether the private key
    // could be opened is kept in keyOk and judged below.
    ctx.store.updateLogon(*logon);

    const int newVersion = KeyVersionOf(p8);
    auto terminal = ctx.store.terminalById(logon->terminalId);
    std::string digest;
    // The version may only rise: a logon under 1 can move to 2 or 3, with p11 repeating "1". A p8
    // of "1" fails, and so does "4", which KeyVersionOf turns into 0.
    if (!keyOk || marker1 != "W" || marker2 != "I" || KeyVersionOf(p11) != logon->keyVersion ||
        newVersion <= logon->keyVersion || !terminal ||
        !UserDigest(ctx, logon->userId, digest)) {
        return Refusal(Msg::kCannotProceed);
    }
    // Derived from the session id and the stored digest, not from anything in the form. Each value
    // has its own pair of keys from the chain, except that the old pcid1 shares pair 5 and 6 with
    // the new one.
    const auto key = DeriveKeyChain(rq.jsessionid, digest);
    std::string rawUser, userId, sentDigest, pcid1, pcid2, oldPcid1;
    if (!OpenWrapped(privateKey, uidenc, key[1], key[2], rawUser) ||
        !OpenWrapped(privateKey, pwdenc, key[3], key[4], sentDigest) ||
        !OpenWrapped(privateKey, pcidenc1, key[5], key[6], pcid1) ||
        !OpenWrapped(privateKey, pcidenc2, key[7], key[8], pcid2) ||
        !OpenWrapped(privateKey, pcidold1, key[5], key[6], oldPcid1) ||
        !ClientTextToUtf8(rawUser, userId)) {
        return Refusal(Msg::kCannotProceed);
    }
    if (userId != logon->userId || !SameSecret(sentDigest, digest)) {
        return Refusal(Msg::kBadUserOrPassword);
    }
    // The old identifier must belong to the very terminal step A found, so the change cannot land
    // on another PC.
    if (oldPcid1 != terminal->pcid1 || !IsDigest(pcid1) || !IsDigest(pcid2)) {
        return Refusal(Msg::kTerminalUnknown);
    }
    // pcid1 is stored as it is, because findTerminal searches by it; pcid2 is sealed, and
    // IdentifyPc unseals it to encrypt the step keys.
    ctx.store.rekeyTerminal(terminal->id, newVersion, pcid1, Seal(ctx.masterKey, pcid2));
    logon->stage = kStageDone;
    ctx.store.updateLogon(*logon);
    return JsonObject().add("r", "S").str();
}

}  // namespace

void AddLogonExchanges(ExchangeTable& table) {
    table["w.WSign"] = [](Context& ctx, const ExchangeRequest& rq) {
        const std::string step = rq.field("step");
        if (step == "A") return StepA(ctx, rq);
        if (step == "B") return StepB(ctx, rq);
        if (step == "C") return StepC(ctx, rq);
        if (step == "D") return StepD(ctx, rq);
        // The exception handler set in AddRoutes turns this into a 400 answer.
        throw BadRequest("unknown step");
    };
}

}  // namespace TolvaneService

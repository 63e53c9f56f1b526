// Exchanges of the account work: initial setting ("m.MConf") and terminal registration
// ("m.MSetpc").
#include "Crypto.h"
#include "Service.h"

namespace TolvaneService {

namespace {

std::string InitialSetting(Context& ctx, const ExchangeRequest& rq) {
    const std::string number = rq.field("n");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    const auto user = ctx.store.numberUser(number, Now());
    if (!user) {
        return JsonObject()
            .add("messageid", "NumberInvalid")
            .add("message", PercentEncode(Msg::kNumberInvalid))
            .add("exe_ver", ctx.exeVer())
            .str();
    }
    std::string publicKey;
    const std::string token = IssueEnrolment(ctx, *user, number, rq.jsessionid, publicKey);
    return JsonObject()
        .add("messageid", "")
        .add("message", "")
        .add("exe_ver", ctx.exeVer())
        .add("pubkey", PercentEncode(publicKey))
        .add("u", token)
        .add("version", std::to_string(ctx.currentKeyVersion()))
        .str();
}

struct Opened {
    std::string userId;
    std::string pcid1;
    std::string pcid2;
};

// Opens the registration values as the given user; false when they were not made with that
// user's ID and password.
bool OpenAs(Context& ctx, const std::string& privateKey, const ExchangeRequest& rq,
            const std::string& userId, Opened& out) {
    std::string digest, rawUser, sentUser, sentDigest;
    if (!UserDigest(ctx, userId, digest)) return false;
    const auto key = DeriveKeyChain(rq.jsessionid, digest);
    if (!OpenWrapped(privateKey, rq.field("p6"), key[1], key[2], rawUser) ||
        !ClientTextToUtf8(rawUser, sentUser) || sentUser != userId ||
        !OpenWrapped(privateKey, rq.field("p7"), key[3], key[4], sentDigest) ||
        !SameSecret(sentDigest, digest)) {
        return false;
    }
    out.userId = userId;
    return OpenWrapped(privateKey, rq.field("p3"), key[5], key[6], out.pcid1) &&
           OpenWrapped(privateKey, rq.field("p4"), key[7], key[8], out.pcid2);
}

std::string Registration(Context& ctx, const ExchangeRequest& rq) {
    for (const char* name : {"p1", "p2", "p3", "p4", "p6", "p7"}) rq.field(name);
    const std::string token = rq.field("p5"), p8 = rq.field("p8");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    auto e = ctx.store.findEnrolment(token);
    std::string privateKey;
    if (!e || e->used || Now() - e->created > kRequestKeyLifetime ||
        !SameSecret(e->jsessionid, rq.jsessionid) ||
        !Unseal(ctx.masterKey, e->sealedRsa, privateKey)) {
        return Refusal(Msg::kRequestInvalid);
    }
    // Several number requests may have handed out parameters for one number; only the
    // first registration may spend it.
    if (!e->number.empty() && !ctx.store.numberUser(e->number, Now())) {
        return Refusal(Msg::kNumberInvalid);
    }
    if (rq.field("p1") != "W" || rq.field("p2") != "I" || (p8 != "1" && p8 != "2" && p8 != "3")) {
        return Refusal(Msg::kCannotProceed);
    }
    // A page issued without a user (the registration page) names its user only inside the
    // enciphered values, so each account is tried in turn.
    const std::vector<std::string> candidates =
        e->userId.empty() ? ctx.store.userIds() : std::vector<std::string>{e->userId};
    Opened opened;
    bool found = false;
    for (const auto& user : candidates) {
        if ((found = OpenAs(ctx, privateKey, rq, user, opened))) break;
    }
    if (!found) return Refusal(Msg::kBadUserOrPassword);
    if (!IsDigest(opened.pcid1) || !IsDigest(opened.pcid2)) return Refusal(Msg::kCannotProceed);
    ctx.store.addTerminal(opened.userId, p8[0] - '0', opened.pcid1,
                          Seal(ctx.masterKey, opened.pcid2));
    ctx.store.useEnrolment(token);
    if (!e->number.empty()) ctx.store.useNumber(e->number);
    return JsonObject().add("r", "S").str();
}

}  // namespace

void AddAccountExchanges(ExchangeTable& table) {
    table["m.MConf"] = InitialSetting;
    table["m.MSetpc"] = Registration;
}

}  // namespace TolvaneService

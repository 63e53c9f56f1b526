// Password change ("w.WLgsub", "w.WCgps") and password reissue ("w.WReissuePwd") exchanges
// with their pages.
#include "Crypto.h"
#include "Service.h"

namespace TolvaneService {

namespace {

// Serves the password change, where the user proves the old password, and the reissue, where a
// mailed link takes its place. Both identify the PC through IdentifyPc, receive step keys with the
// resulting logon, and end in SetDigest, which stores the new digest. A change runs from its
// screen through steps A and B on one request key of kind "change". A reissue takes two keys:
// "reissue-request" for the screen and the request, then "reissue", which travels in the mail and
// carries the page and steps D and E.
std::string Policy(Context& ctx) {
    return ctx.store.setting(Setting::kPasswordPolicy, "8,32,1,1,0");
}

// The session id goes into the path, where the route pattern in AddRoutes picks it out again as
// rq.jsessionid.
std::string EndpointAddress(Context& ctx, const httplib::Request& req, const RequestKey& key) {
    return ctx.baseAddress(req) + "/tolvane/sve;jsessionid=" + key.jsessionid;
}

// "w.WLgsub": the password change screen, with its own request key and session.
std::string ChangeScreen(Context& ctx, const ExchangeRequest& rq) {
    // Both change steps name this kind when they check the request key, so a key issued for a
    // logon page does not fit here.
    const RequestKey key = IssueRequestKey(ctx, "change", "");
    // The policy is encrypted with the same pwchange key that opens the claim in step A. tourl
    // leads to the w.WCgpsDone page unless the setting replaces it.
    return JsonObject()
        .add("messageid", "")
        .add("message", "")
        .add("url/svh", "/tolvane/svh")
        .add("url/sve", EndpointAddress(ctx, rq.http, key))
        .add("reqkey", key.reqkey)
        .add("chk", AesEncryptText(Policy(ctx), ctx.texts.pwchangeKey, ctx.texts.pwchangeIv))
        .add("tourl", ctx.store.setting(Setting::kFaultTourl,
                                        ctx.baseAddress(rq.http) + "/tolvane/svh?toid=w.WCgpsDone"))
        .add("version", std::to_string(ctx.currentKeyVersion()))
        .str();
}

std::string ChangeStepA(Context& ctx, const ExchangeRequest& rq) {
    const std::string reqkey = rq.field("p3");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    if (!UsableRequestKey(ctx, reqkey, rq.jsessionid, {"change"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    // p3 holds the request key here, so the claim skips it. ReissueRequest has no such field and
    // reads p1 to p5 in a row.
    const PcClaim claim{rq.field("p1"), rq.field("p2"), rq.field("p4"), rq.field("p5"),
                        rq.field("p6")};
    // The bare request key is the binding, which step B compares with the key it is sent.
    return IdentifyPc(ctx, claim, ctx.texts.pwchangeKey, ctx.texts.pwchangeIv, reqkey).reply;
}

// Sets the new digest after the checks common to change and reissue; false with the refusal
// in reply, true with the success reply.
bool SetDigest(Context& ctx, const std::string& userId, const std::string& newDigest,
               const std::string& oldDigest, std::string& reply) {
    // The digest was decrypted from client input, so its form is checked before it replaces the
    // stored one.
    if (!IsDigest(newDigest)) {
        reply = Refusal(Msg::kCannotProceed);
        return false;
    }
    if (SameSecret(newDigest, oldDigest)) {
        reply = Refusal(Msg::kSameAsOld);
        return false;
    }
    ctx.store.setUserDigest(userId, Seal(ctx.masterKey, newDigest));
    reply = JsonObject().add("r", "S").str();
    return true;
}

// Takes the old and the new digest, both encrypted under the step keys from step A, and stores the
// new one once the old one matches.
std::string ChangeStepB(Context& ctx, const ExchangeRequest& rq) {
    const std::string id = rq.field("p1"), oldEnc = rq.field("p2"), newEnc = rq.field("p3");
    const std::string reqkey = rq.field("p4");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    auto logon = LiveLogon(ctx, id, kStageA);
    if (!logon || logon->reqkey != reqkey ||
        !UsableRequestKey(ctx, reqkey, rq.jsessionid, {"change"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    // One logon allows one attempt. The request key keeps its state on a refusal, so the user can
    // begin again with step A from the same screen; success alone marks it kUsed below.
    logon->stage = kStageSpent;
    ctx.store.updateLogon(*logon);
    std::string key, iv, sentOld, sentNew, digest;
    // A new digest that does not decrypt is a malformed request, while an old one that does not
    // decrypt is answered below like a wrong password.
    if (!StepKeys(ctx, *logon, key, iv) || !AesDecryptText(newEnc, key, iv, sentNew)) {
        return Refusal(Msg::kCannotProceed);
    }
    if (!AesDecryptText(oldEnc, key, iv, sentOld) || !UserDigest(ctx, logon->userId, digest) ||
        !SameSecret(sentOld, digest)) {
        return Refusal(Msg::kBadUserOrPassword);
    }
    std::string reply;
    if (SetDigest(ctx, logon->userId, sentNew, digest, reply)) {
        ctx.store.setRequestKeyState(reqkey, kUsed, logon->userId);
    }
    return reply;
}

// st=A: the first reissue screen.
std::string ReissueScreen(Context& ctx, const ExchangeRequest&) {
    const RequestKey key = IssueRequestKey(ctx, "reissue-request", "");
    // The endpoint is given as a bare path here, whereas ReissuePage, which is reached from a
    // mail, gives it with the base address.
    return JsonObject()
        .add("messageid", "")
        .add("message", "")
        .add("url/svh", "/tolvane/svh")
        .add("url/sve", "/tolvane/sve;jsessionid=" + key.jsessionid)
        .add("version", std::to_string(ctx.currentKeyVersion()))
        .str();
}

// st=B: a registered PC asks for a reissue; the user gets a mail with a one-time link.
std::string ReissueRequest(Context& ctx, const ExchangeRequest& rq) {
    const PcClaim claim{rq.field("p1"), rq.field("p2"), rq.field("p3"), rq.field("p4"),
                        rq.field("p5")};
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    // The form carries no request key, so the session id from the address finds it. An empty id is
    // not looked up.
    auto session = rq.jsessionid.empty() ? std::nullopt
                                         : ctx.store.requestKeyBySession(rq.jsessionid);
    if (!session || !UsableRequestKey(ctx, session->reqkey, rq.jsessionid, {"reissue-request"})) {
        return Refusal(Msg::kRequestInvalid);
    }
    // The prefix keeps this logon apart from the others: ReissueStepE expects "reissue:" before
    // the key, and ChangeStepB the bare key.
    const Identified who = IdentifyPc(ctx, claim, ctx.texts.reissueKey, ctx.texts.reissueIv,
                                      "reissue-request:" + session->reqkey);
    // A retry or refusal returns before the request key is marked used, so the client can send the
    // claim again with another version.
    if (who.outcome != Identified::kKnown) return who.reply;
    Logon logon = who.logon;
    // The identification only opens the way to the mail; it is no logon.
    logon.stage = kStageSpent;
    ctx.store.updateLogon(logon);
    ctx.store.setRequestKeyState(session->reqkey, kUsed, logon.userId);

    RequestKey link = IssueRequestKey(ctx, "reissue", "");
    // The new key stays kIssued; the call is there to tie it to the user, whom step D compares
    // with the one identified.
    ctx.store.setRequestKeyState(link.reqkey, kIssued, logon.userId);
    std::string sealed, mail;
    ctx.store.findUser(logon.userId, sealed, mail);
    // A user without a mail address gets the message under the user id. The 30 minutes in the text
    // are fixed words, so they must be kept in step with kRequestKeyLifetime.
    ctx.store.addMail(mail.empty() ? logon.userId : mail, "Tolvane パスワード再発行のご案内",
                      logon.userId + " 様\n\n次のアドレスを Tolvane クライアントで開き、"
                      "新しいパスワードを設定してください。\n\n" + ctx.baseAddress(rq.http) +
                      "/tolvane/svh?toid=w.WReissuePwd&st=C&p=" + link.reqkey +
                      "\n\n有効期限は30分です。\n");
    return JsonObject().add("r", "S").add("m", PercentEncode(Msg::kReissueMailSent)).str();
}

// st=D: the mailed link's page identifies user and PC once more.
std::string ReissueStepD(Context& ctx, const ExchangeRequest& rq) {
    const PcClaim claim{rq.field("p1"), rq.field("p2"), rq.field("p4"), rq.field("p5"),
                        rq.field("p6")};
    const std::string pparamEnc = rq.field("p3");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    std::string pparam;
    // pparam is the request key from the mailed link, which ReissuePage handed to the client as
    // "p" and which comes back encrypted.
    if (!AesDecryptText(pparamEnc, ctx.texts.reissueKey, ctx.texts.reissueIv, pparam)) {
        return Refusal(Msg::kCannotProceed);
    }
    auto link = UsableRequestKey(ctx, pparam, rq.jsessionid, {"reissue"});
    if (!link) return Refusal(Msg::kReissueInvalid);
    Identified who = IdentifyPc(ctx, claim, ctx.texts.reissueKey, ctx.texts.reissueIv,
                                "reissue:" + pparam);
    // The client answers a retry by coming back to this step, so the link has to stay usable until
    // then.
    if (who.outcome == Identified::kRetry) return who.reply;
    // Anything but a retry uses the link up.
    ctx.store.setRequestKeyState(pparam, kUsed, link->userId);
    // The link is genuine but the PC was identified for another user. Spending the fresh logon
    // keeps step E from accepting it.
    if (who.outcome == Identified::kKnown && who.logon.userId != link->userId) {
        who.logon.stage = kStageSpent;
        ctx.store.updateLogon(who.logon);
        return Refusal(Msg::kBadUserOrPassword);
    }
    return who.reply;
}

// st=E: the new password digest under the step keys.
std::string ReissueStepE(Context& ctx, const ExchangeRequest& rq) {
    const std::string id = rq.field("p1"), pparamEnc = rq.field("p2");
    const std::string digestEnc = rq.field("p3"), pparamStepEnc = rq.field("p4");
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    std::string pparam, pparamAgain, key, iv, newDigest, oldDigest;
    auto logon = LiveLogon(ctx, id, kStageA);
    // The logon must come from step D of this same link, as its binding is "reissue:" followed by
    // the link's key.
    if (!logon || !AesDecryptText(pparamEnc, ctx.texts.reissueKey, ctx.texts.reissueIv, pparam) ||
        logon->reqkey != "reissue:" + pparam) {
        return Refusal(Msg::kReissueInvalid);
    }
    logon->stage = kStageSpent;
    ctx.store.updateLogon(*logon);
    // Step D has already set the link to kUsed, so it is fetched directly and its session compared
    // with the caller's. How long step E stays open is decided by the logon's age.
    auto link = ctx.store.findRequestKey(pparam);
    if (!link || !SameSecret(link->jsessionid, rq.jsessionid)) return Refusal(Msg::kRequestInvalid);
    // The link's key arrives twice: in p2 under the fixed reissue key and in p4 under the step
    // keys. Their agreement shows that the sender holds the step keys of this logon.
    if (!StepKeys(ctx, *logon, key, iv) || !AesDecryptText(digestEnc, key, iv, newDigest) ||
        !AesDecryptText(pparamStepEnc, key, iv, pparamAgain) || pparamAgain != pparam ||
        !UserDigest(ctx, logon->userId, oldDigest)) {
        return Refusal(Msg::kCannotProceed);
    }
    std::string reply;
    // The result needs no check: the reply already tells success from refusal, and the link was
    // used up in step D.
    SetDigest(ctx, logon->userId, newDigest, oldDigest, reply);
    return reply;
}

// The page of the mailed link: the second reissue screen, or its refusal.
void ReissuePage(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    // Opening the page reads the key without changing it, so it can be reloaded until step D uses
    // the link up or it grows too old.
    const std::string pparam = req.has_param("p") ? req.get_param_value("p") : std::string();
    auto link = pparam.empty() ? std::nullopt : ctx.store.findRequestKey(pparam);
    JsonObject page;
    page.add("proc", "TlvnWReissuePwdProc").add("locale.locale", "ja_JP").add("exe_ver", ctx.exeVer());
    if (!link || link->kind != "reissue" || link->state != kIssued ||
        Now() - link->created > kRequestKeyLifetime) {
        page.add("messageid", "ReissueInvalid").add("message", PercentEncode(Msg::kReissueInvalid));
    } else {
        // No new key is issued: the page goes on with the link's own key and session, which steps
        // D and E check.
        page.add("messageid", "")
            .add("message", "")
            .add("url/svh", "/tolvane/svh")
            .add("url/sve", EndpointAddress(ctx, req, *link))
            .add("chk", AesEncryptText(Policy(ctx), ctx.texts.reissueKey, ctx.texts.reissueIv))
            .add("p", pparam)
            .add("version", std::to_string(ctx.currentKeyVersion()));
    }
    res.set_content(page.str(), kJsonType);
}

}  // namespace

void AddPasswordExchanges(ExchangeTable& table) {
    table["w.WLgsub"] = ChangeScreen;
    table["w.WCgps"] = [](Context& ctx, const ExchangeRequest& rq) {
        const std::string step = rq.field("step");
        if (step == "A") return ChangeStepA(ctx, rq);
        if (step == "B") return ChangeStepB(ctx, rq);
        throw BadRequest("unknown step");
    };
    table["w.WReissuePwd"] = [](Context& ctx, const ExchangeRequest& rq) {
        // st=C and st=F have no branch because they are GET requests: C opens ReissuePage through
        // the page table, and F is answered in AddRoutes.
        const std::string st = rq.field("st");
        if (st == "A") return ReissueScreen(ctx, rq);
        if (st == "B") return ReissueRequest(ctx, rq);
        if (st == "D") return ReissueStepD(ctx, rq);
        if (st == "E") return ReissueStepE(ctx, rq);
        throw BadRequest("unknown st");
    };
}

void AddPasswordPages(PageTable& pages) {
    // AddRoutes serves these under /tolvane/svh, chosen by toid. The mailed link leads to the
    // first, and the default tourl of ChangeScreen to the second.
    pages["w.WReissuePwd"] = ReissuePage;
    pages["w.WCgpsDone"] = [](Context&, const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Tolvane", "<h1>Tolvane</h1>\n<p>パスワードを変更しました。</p>"),
                        kHtmlType);
    };
}

}  // namespace TolvaneService

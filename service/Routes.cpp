// The service's addresses: target sites, procedure pages, the exchange endpoint, the hand-back
// page, the outbox page and the download site.
#include "Crypto.h"
#include "DownloadSite.h"
#include "Service.h"

#include <chrono>
#include <thread>

namespace TolvaneService {

namespace {

// Maps the service's HTTP addresses to their handlers. AddRoutes builds a table of exchanges for
// posts to /tolvane/sve and a table of pages for /tolvane/svh, both keyed by toid. Procedure pages
// issue the request key and session with which a client then calls the exchanges. Endpoint runs
// each exchange in a store transaction, and HandBack finally trades an authenticated request key
// for a result page. Ahead of all routes, one handler refuses oversized bodies and applies the
// delay and status settings.
const char* const kHtml = kHtmlType;
const char* const kJson = kJsonType;
const char* const kSvh = "/tolvane/svh";


// The procedure page of the given kind, with a fresh request key and server session.
// The registration page names its endpoint with scheme and host; the others give a path.
// A registration page opened with a valid initial-setting number belongs to that number's user:
// it greets them by name and spends the number once the PC is registered.
std::string ProcedurePage(Context& ctx, const httplib::Request& req, const std::string& kind,
                          const std::string& target, const std::string& number = "") {
    // The kind decides which exchanges accept the key, and the target is kept with it until
    // HandBack links to it.
    const RequestKey key = IssueRequestKey(ctx, kind, target);
    const std::string sve = std::string("/tolvane/sve;jsessionid=") + key.jsessionid;
    JsonObject page;
    if (kind == "registration") {
        std::string publicKey, user;
        if (!number.empty()) {
            std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
            // If the number yields no user, `user` stays empty. The number is then left out of the
            // enrolment too, and the page equals one opened without a number.
            user = ctx.store.numberUser(number, Now()).value_or("");
        }
        // The enrolment is tied to the session id of this page. publicKey is filled by the call
        // and sent along with the token below.
        const std::string token =
            IssueEnrolment(ctx, user, user.empty() ? "" : number, key.jsessionid, publicKey);
        if (!user.empty()) page.add("uname", PercentEncode(user));
        page.add("proc", "TlvnMConfProc")
            .add("url/sve", ctx.baseAddress(req) + sve)
            .add("pubkey", PercentEncode(publicKey))
            .add("u", token);
    } else {
        // Besides "registration", "account" is the one kind told apart here; others are presented
        // as a logon.
        page.add("proc", "TlvnWLogonProc")
            .add("type", kind == "account" ? "account" : "logon")
            .add("url/sve", sve);
    }
    // These fields are common to all kinds. The svh address can be replaced through a setting and
    // is otherwise kSvh.
    page.add("locale.locale", "ja_JP")
        .add("url/svh", ctx.store.setting(Setting::kFaultSvh, kSvh))
        .add("reqkey", key.reqkey)
        .add("version", std::to_string(ctx.currentKeyVersion()))
        .add("exe_ver", ctx.exeVer())
        .add("messageid", "")
        .add("message", "");
    // The switches for sign-on, reissue and password change concern a user who logs on, so a
    // registration page goes without them.
    if (kind != "registration") {
        page.add("sso_enable", true)
            .add("reissuepwd_enable", true)
            .add("pwd_change_enable", true)
            .add("viewpcinfo_enable", false)
            .add("userconfig", ctx.baseAddress(req) + kSvh + "?toid=a.UserConfig")
            .add("saveUserinfoEnable", 1);
    }
    return page.str();
}

void LogonPage(Context& ctx, const httplib::Request& req, const std::string& target,
               httplib::Response& res) {
    res.set_content(ProcedurePage(ctx, req, "logon", target), kJson);
}

// The form submits itself when the page loads; the button inside noscript serves a browser without
// scripting.
std::string GatewayPage() {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">"
           "<title>Tolvane -Gateway-</title>\n"
           "<script type=\"text/javascript\">function go(){document.tolvane.submit();}</script>"
           "</head>\n<body onload=\"go()\">\n"
           "<form id=\"tolvane\" name=\"tolvane\" action=\"/tolvane/gateway\" method=\"post\">"
           "<input type=\"hidden\" name=\"toid\" value=\"gateway\">"
           "<noscript><input type=\"submit\" value=\"Continue\"></noscript>"
           "</form><!-- tolvane -->\n</body></html>\n";
}

// The manager site's hand-over page: its title differs between a target site ("[Tolvane]")
// and the account pages' sign-on ("Tolvane").
std::string ManagerPage(const std::string& toid, const std::string& title = "[Tolvane]") {
    // toid and title go into the HTML unescaped, so callers must pass fixed texts that need no
    // escaping, as those below do. The link in the body serves a browser that does not follow the
    // refresh.
    const std::string link = std::string(kSvh) + "?toid=" + toid;
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\">"
           "<meta http-equiv=\"refresh\" content=\"0; URL=" + link + "\">\n"
           "<title>" + title + "</title></head>\n<body>\n"
           "<a href=\"" + link + "\">Tolvane</a>\n</body></html>\n";
}

// Both values are made anew for each page and not stored. `action` is written into the form as
// given.
std::string SamlPage(const std::string& action) {
    // A SAML request of this relay: its value is plain Base64 without spaces, as a real one is.
    const std::string request = Base64Encode(
        "<samlp:AuthnRequest ID=\"_" + RandomToken(20) + "\" Version=\"2.0\"/>");
    return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>SAML</title></head>\n"
           "<body onload=\"document.forms[0].submit()\">\n"
           "<form method=\"post\" action=\"" + action + "\">\n"
           "<input type=\"hidden\" name=\"RelayState\" value=\"" + RandomToken(24) + "\"/>\n"
           "<input type=\"hidden\" name=\"SAMLRequest\" value=\"" + request + "\"/>\n"
           "</form>\n</body></html>\n";
}

std::string Param(const httplib::Request& req, const char* name) {
    // A missing parameter and an empty one look the same to callers, who treat both as not given.
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Where an account logon hands the browser back to: the signed-on user's settings.
std::string AccountPage(Context& ctx, const std::string& userId) {
    std::string sealedDigest, mail;
    // findUser fills both values, but the page needs just the mail address.
    ctx.store.findUser(userId, sealedDigest, mail);
    return HtmlPage("Tolvane アカウント設定",
                    "<h1>アカウント設定</h1>\n<table>\n<tr><th>ユーザID</th><td id=\"user\">" +
                        HtmlEscape(userId) + "</td></tr>\n<tr><th>メールアドレス</th><td id=\"mail\">" +
                        HtmlEscape(mail) + "</td></tr>\n</table>");
}

// Shows the result of a logon once: the settings for an account key, otherwise a confirmation with
// a link to the target.
void HandBack(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string reqkey = Param(req, "reqkey");
    // The lock spans the lookup and the change of state, so two requests with the same key cannot
    // both find it authenticated.
    std::lock_guard<std::recursive_mutex> lock(ctx.store.mutex());
    auto key = reqkey.empty() ? std::nullopt : ctx.store.findRequestKey(reqkey);
    // The logon's step B sets kAuthenticated. A key that is merely issued, already used or too old
    // gets the 403 page.
    if (!key || key->state != kAuthenticated || Now() - key->created > kRequestKeyLifetime) {
        res.status = 403;
        res.set_content(HtmlPage("Tolvane", "<p>この要求は無効です。もう一度ログインしてください。</p>"),
                        kHtml);
        return;
    }
    // Marked used before any page is built, so a reload of this address is refused.
    ctx.store.setRequestKeyState(reqkey, kUsed, key->userId);
    if (key->kind == "account") {
        res.set_content(AccountPage(ctx, key->userId), kHtml);
        return;
    }
    std::string body = "<h1>Tolvane</h1>\n<p>ログインしました: " + HtmlEscape(key->userId) + "</p>\n";
    // The target came in a hand-over form: link it only as a web address, never as script.
    const std::string& t = key->target;
    if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0) {
        body += "<p><a href=\"" + HtmlEscape(key->target) + "\">" + HtmlEscape(key->target) +
                "</a></p>\n";
    }
    res.set_content(HtmlPage("Tolvane", body), kHtml);
}

PageTable ServicePages() {
    PageTable pages;
    // The optional "ref" parameter becomes the logon's target; without it the target is empty.
    auto logon = [](Context& ctx, const httplib::Request& req, httplib::Response& res) {
        LogonPage(ctx, req, Param(req, "ref"), res);
    };
    // These two names are the ones the demo pages /site/manager and /site/manager-welcome forward
    // to.
    pages["login"] = logon;
    pages["a.Welcome"] = logon;
    auto account = [](Context& ctx, const httplib::Request& req, httplib::Response& res) {
        res.set_content(ProcedurePage(ctx, req, "account", ""), kJson);
    };
    pages["account"] = account;
    pages["signon"] = account;
    // The "userconfig" address in a procedure page points here, and this page forwards the browser
    // to "signon", the account logon.
    pages["a.UserConfig"] = [](Context&, const httplib::Request&, httplib::Response& res) {
        res.set_content(ManagerPage("signon", "Tolvane"), kHtml);
    };
    pages["m.MSetpcPage"] = [](Context& ctx, const httplib::Request& req, httplib::Response& res) {
        // "n" carries the initial-setting number; when it is absent, the registration is not bound
        // to a user.
        res.set_content(ProcedurePage(ctx, req, "registration", "", Param(req, "n")), kJson);
    };
    pages["m.MComp"] = [](Context&, const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Tolvane", "<h1>Tolvane</h1>\n<p>端末登録が完了しました。</p>"), kHtml);
    };
    pages["w.WRtnResult"] = HandBack;
    AddPasswordPages(pages);
    return pages;
}

void Endpoint(Context& ctx, const ExchangeTable& table, const httplib::Request& req,
              httplib::Response& res) {
    // For "/tolvane/sve;jsessionid=Ab1" group 1 of the route is ";jsessionid=Ab1" and group 2 is
    // "Ab1". Without that part the session id is empty.
    ExchangeRequest rq{req, req.matches.size() > 2 ? std::string(req.matches[2]) : std::string(),
                       {}};
    // The body is parsed here whatever content type the client names, and the request's own
    // parameters are added to the same set.
    httplib::detail::parse_query_text(req.body, rq.fields);
    for (const auto& p : req.params) rq.fields.insert(p);
    const std::string toid = rq.field("toid");
    const auto it = table.find(toid);
    if (it == table.end()) throw BadRequest("unknown toid");
    // The exchange named in this setting is refused without being run. The test follows the table
    // lookup, so an unknown toid is still a bad request.
    if (toid == ctx.store.setting(Setting::kFaultRefuse, "")) {
        res.set_content(Refusal(Msg::kNotAccepted), kJson);
        return;
    }
    // The checks and the writes of one exchange stand or fall together: a service killed
    // between spending a number and registering its PC, or between two writes of a password
    // step, must not leave the one done without the other.
    std::string answer = ctx.store.transaction([&] { return it->second(ctx, rq); });
    // White space after the object: still the same JSON, only longer.
    const long oversize = std::atol(ctx.store.setting(Setting::kFaultOversize, "0").c_str());
    // Only ever lengthens: with a setting of 1000, an answer of 200 bytes grows to 1000, and one
    // of 1500 stays as it is.
    if (oversize > 0 && answer.size() < static_cast<size_t>(oversize)) answer.resize(oversize, ' ');
    res.set_content(answer, kJson);
}

// The version number in the published text: the first run of three
// dot-separated decimal numbers, taken as long as each number runs.
bool Applies(const std::string& pathPrefix, const httplib::Request& req) {
    // An empty prefix applies to all paths. "/tolvane/sv" covers both /tolvane/sve and
    // /tolvane/svh.
    return pathPrefix.empty() || req.path.compare(0, pathPrefix.size(), pathPrefix) == 0;
}

}  // namespace

void AddRoutes(httplib::Server& server, Context& ctx) {
    // Shared, because the handler below outlives this function and keeps its own reference to the
    // table. ctx is captured by reference instead, so it must live as long as the server handles
    // requests.
    auto table = std::make_shared<ExchangeTable>();
    AddLogonExchanges(*table);
    AddAccountExchanges(*table);
    AddPasswordExchanges(*table);

    server.set_pre_routing_handler([&ctx](const httplib::Request& req, httplib::Response& res) {
        // Comes first so that an oversized request is turned away at once, without the delay or
        // the fault status below.
        if (RefuseOversizedBody(req, res)) return httplib::Server::HandlerResponse::Handled;
        const long delay = std::atol(ctx.store.setting(Setting::kFaultDelay, "0").c_str());
        // The delay is in milliseconds and holds up the worker serving this connection. A request
        // can be delayed and then also get the fault status.
        if (delay > 0 && Applies(ctx.store.setting(Setting::kFaultDelayPath, ""), req)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        const int status = std::atoi(ctx.store.setting(Setting::kFaultStatus, "0").c_str());
        // The default "0", like text that is no number, falls outside the range of HTTP status
        // codes and leaves the request alone.
        if (status >= 100 && status <= 599 &&
            Applies(ctx.store.setting(Setting::kFaultStatusPath, ""), req)) {
            res.status = status;
            res.set_content("fault status " + std::to_string(status) + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            // The exception is thrown again to learn its type. A BadRequest tells the client its
            // reason; other standard exceptions become a bare 500 that does not reveal their text.
            try {
                std::rethrow_exception(ep);
            } catch (const BadRequest& e) {
                res.status = 400;
                res.set_content(std::string("bad request: ") + e.what() + "\n", "text/plain");
            } catch (const std::exception& e) {
                res.status = 500;
                res.set_content("internal error\n", "text/plain");
            }
        });

    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            HtmlPage("Tolvane demo sites",
                 "<h1>Tolvane demo sites</h1><ul>\n"
                 "<li><a href=\"/site/plain\">/site/plain</a></li>\n"
                 "<li><a href=\"/site/gateway\">/site/gateway</a></li>\n"
                 "<li><a href=\"/site/manager\">/site/manager</a></li>\n"
                 "<li><a href=\"/site/saml\">/site/saml</a></li>\n</ul>"),
            kHtml);
    });
    server.Get("/site/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Tolvane demo: plain site",
                             "<h1>社内ポータル</h1><p>This page is not protected.</p>"),
                        kHtml);
    });
    server.Get("/site/gateway", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(GatewayPage(), kHtml);
    });
    server.Get("/site/manager", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ManagerPage("login"), kHtml);
    });
    server.Get("/site/manager-welcome", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ManagerPage("a.Welcome"), kHtml);
    });
    server.Get("/site/saml", [&ctx](const httplib::Request& req, httplib::Response& res) {
        res.set_content(SamlPage(ctx.baseAddress(req) + "/tolvane/saml"), kHtml);
    });
    server.Post("/tolvane/gateway", [&ctx](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        auto toid = form.find("toid");
        auto ref = form.find("ref");
        // "ref" has to be present but may be empty. LogonPage stores it as the target, and
        // HandBack decides later whether it can be a link.
        if (toid == form.end() || toid->second != "gateway" || ref == form.end()) {
            throw BadRequest("not a gateway hand-over");
        }
        LogonPage(ctx, req, ref->second, res);
    });
    server.Post("/tolvane/saml", [&ctx](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        auto relay = form.find("RelayState");
        auto request = form.find("SAMLRequest");
        std::string decoded;
        // A non-empty RelayState and a request that decodes to something are required. Neither is
        // passed on, so the logon page gets no target.
        if (relay == form.end() || request == form.end() || relay->second.empty() ||
            !Base64Decode(request->second, decoded) || decoded.empty()) {
            throw BadRequest("not a SAML relay post");
        }
        LogonPage(ctx, req, "", res);
    });
    auto pages = std::make_shared<PageTable>(ServicePages());
    server.Get(kSvh, [&ctx, pages](const httplib::Request& req, httplib::Response& res) {
        // A request without toid searches for the empty name and ends as an unknown page.
        const auto it = pages->find(Param(req, "toid"));
        if (it == pages->end()) throw BadRequest("unknown page");
        it->second(ctx, req, res);
    });
    // The account pages' sign-on hand-over is posted (with an empty form).
    server.Post(kSvh, [&ctx](const httplib::Request& req, httplib::Response& res) {
        // "signon" is the one page that can be posted to; other names are refused here even if the
        // GET table knows them.
        if (Param(req, "toid") != "signon") throw BadRequest("unknown page");
        res.set_content(ProcedurePage(ctx, req, "account", ""), kJson);
    });
    // The session part is optional as a whole, and its id may hold letters and digits only: with
    // any other character the address does not match this route.
    const char* const sve = R"(/tolvane/sve(;jsessionid=([A-Za-z0-9]*))?)";
    server.Post(sve, [&ctx, table](const httplib::Request& req, httplib::Response& res) {
        Endpoint(ctx, *table, req, res);
    });
    // The browser's last stop after a password reissue.
    server.Get(sve, [](const httplib::Request& req, httplib::Response& res) {
        // Stage F of the reissue changes nothing and only confirms. Other GET requests to the
        // endpoint are refused.
        if (Param(req, "toid") != "w.WReissuePwd" || Param(req, "st") != "F") {
            throw BadRequest("unknown page");
        }
        res.set_content(HtmlPage("Tolvane", "<h1>Tolvane</h1>\n<p>パスワードを再発行しました。</p>"), kHtml);
    });
    server.Get("/tolvane/outbox", [&ctx](const httplib::Request&, httplib::Response& res) {
        std::string body = "<h1>Outbox</h1>\n";
        // Recipient, subject and body are escaped, as they contain user data. This page is where
        // the link written by ReissueRequest can be read.
        for (const auto& m : ctx.store.mails()) {
            body += "<h2>" + HtmlEscape(m.subject) + "</h2><p>To: " + HtmlEscape(m.recipient) +
                    "</p><pre>" + HtmlEscape(m.body) + "</pre>\n";
        }
        res.set_content(HtmlPage("Tolvane outbox", body), kHtml);
    });
    // An organisation's automatic proxy configuration, as its intranet serves it to desktops.
    server.Get("/proxy.pac", [&ctx](const httplib::Request&, httplib::Response& res) {
        const std::string script = ctx.store.setting(Setting::kProxyScript, "");
        // An empty setting means that no proxy script is configured, which a client sees as a 404
        // instead of an empty script.
        if (script.empty()) {
            res.status = 404;
            res.set_content("no proxy script\n", "text/plain");
            return;
        }
        res.set_content(script, "application/x-ns-proxy-autoconfig");
    });

    AddDownloadRoutes(server, ctx);
}

}  // namespace TolvaneService

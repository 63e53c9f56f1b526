/*
 * Carries out one administrative subcommand at a time on the store held by Context. RunAdmin first
 * checks the name and argument count against a table, which lets its branches index args directly,
 * and then tests the values before it writes. Passwords are stored only as digests sealed with the
 * master key. Most other subcommands just save a text setting that the running service looks up
 * later, among them the fault settings that make it misbehave on purpose. AddUser and IssueNumber
 * do the account work and can be called without RunAdmin.
 */
#include "Admin.h"

#include "Crypto.h"
#include "DownloadSite.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

namespace TolvaneService {

namespace {

// A password given as "-" is read from standard input, so that it stays off the command line.
std::string PasswordArg(const std::string& arg) {
    if (arg != "-") return arg;
    std::string line;
    std::getline(std::cin, line);
    // Input with CRLF line ends leaves a "\r" after getline, which would otherwise become part of
    // the password and change its digest. An empty line or end of input gives an empty string.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Expects the value in args[1] and an optional path in args[2]. The path setting is written even
// when no path is given, so that one left by an earlier call does not stay in force.
void SetFault(Context& ctx, const char* valueName, const char* pathName,
              const std::vector<std::string>& args) {
    ctx.store.setSetting(valueName, args[1]);
    ctx.store.setSetting(pathName, args.size() > 2 ? args[2] : "");
}

// A proxy script is a few lines of JavaScript; the store keeps it in one setting.
constexpr size_t kMaxProxyScript = 64 * 1024;

// Accepts one to eight decimal digits and no sign or space. The largest value, 99999999, fits an
// int, so the conversions done after this check cannot overflow.
bool IsNumber(const std::string& s) {
    return !s.empty() && s.size() < 9 && std::all_of(s.begin(), s.end(), ::isdigit);
}

}  // namespace

bool AddUser(Context& ctx, const std::string& userId, const std::string& password,
             const std::string& mail) {
    std::string digest;
    // An empty user ID or a password without a digest is refused before the store is touched.
    if (userId.empty() || !PasswordDigest(password, digest)) return false;
    return ctx.store.addUser(userId, Seal(ctx.masterKey, digest), mail);
}

// Does not check that the user exists; RunAdmin does so before it calls. The number is stored with
// its absolute expiry time, not with the lifetime.
std::string IssueNumber(Context& ctx, const std::string& userId, int64_t lifetime) {
    const std::string number = RandomDigits(9);
    ctx.store.addNumber(number, userId, Now() + lifetime);
    // The words for seven days are fixed text that goes with kNumberLifetime, so the two must
    // change together. Another lifetime is shown in seconds: 60 gives "60秒".
    const std::string term = lifetime == kNumberLifetime
                                 ? std::string("7日間")
                                 : std::to_string(lifetime) + "秒";
    std::string sealed, mail;
    // The result is ignored on purpose of the fallback below: without a mail address, the user ID
    // itself becomes the recipient.
    ctx.store.findUser(userId, sealed, mail);
    ctx.store.addMail(mail.empty() ? userId : mail, "Tolvane 初期設定番号のお知らせ",
                      userId + " 様\n\n端末の初期設定に次の初期設定番号を入力してください。\n\n"
                      "初期設定番号: " + number + "\n\n有効期限は" + term + "です。\n");
    return number;
}

// Can run at each start: an account that is already there is skipped, so a changed password or
// mail address survives.
void SeedDemo(Context& ctx) {
    for (const char* user : {"demo", "taro"}) {
        std::string sealed, mail;
        if (!ctx.store.findUser(user, sealed, mail)) {
            AddUser(ctx, user, std::string(user) + "-pass1", std::string(user) + "@example.test");
        }
    }
}

// Needs at least one element in args, since args[0] is read unchecked. Each refused value returns
// 1 before anything is stored.
int RunAdmin(Context& ctx, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
    // name -> (least, most) number of arguments after the name
    static const std::map<std::string, std::pair<size_t, size_t>> arity{
        {"add-user", {2, 3}},        {"set-password", {2, 2}},      {"issue-number", {1, 2}},
        {"register-terminal", {4, 4}}, {"terminals", {1, 1}},      {"set-key-version", {1, 1}},
        {"set-exe-ver", {1, 1}},     {"set-version-text", {1, 1}},  {"outbox", {0, 0}},
        {"set-download-releases", {1, 1}},
        {"set-password-policy", {1, 1}}, {"download-key", {0, 0}},
        {"fault-status", {1, 2}},    {"fault-delay", {1, 2}},       {"fault-clear", {0, 0}},
        {"fault-forge", {2, 2}},     {"set-proxy-script", {1, 1}}, {"fault-refuse", {1, 1}},
        {"fault-oversize", {1, 1}}};
    const auto it = arity.find(args[0]);
    // The name itself is not counted. For example, "add-user" with only a user ID has one
    // argument, below its least of two, and ends with status 2.
    if (it == arity.end() || args.size() - 1 < it->second.first ||
        args.size() - 1 > it->second.second) {
        err << "unknown subcommand or wrong arguments: " << args[0] << "\n";
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "add-user") {
        if (!AddUser(ctx, args[1], PasswordArg(args[2]), args.size() > 3 ? args[3] : "")) {
            err << "user exists, or the password cannot be written in CP932\n";
            return 1;
        }
    } else if (cmd == "set-password") {
        std::string digest;
        // The digest is made first, so a password that cannot be converted never reaches the
        // store. The store's own refusal shares the same message.
        if (!PasswordDigest(PasswordArg(args[2]), digest) ||
            !ctx.store.setUserDigest(args[1], Seal(ctx.masterKey, digest))) {
            err << "unknown user, or the password cannot be written in CP932\n";
            return 1;
        }
    } else if (cmd == "issue-number") {
        std::string sealed, mail;
        if (!ctx.store.findUser(args[1], sealed, mail)) {
            err << "unknown user\n";
            return 1;
        }
        // A lifetime in seconds lets a test see a number expire; 0 gives one that
        // has expired already.
        if (args.size() > 2 && !IsNumber(args[2])) {
            // This check has to come before std::stoll below, which throws on text that is not a
            // number.
            err << "lifetime must be a number of seconds\n";
            return 1;
        }
        out << IssueNumber(ctx, args[1], args.size() > 2 ? std::stoll(args[2]) : kNumberLifetime)
            << "\n";
    } else if (cmd == "register-terminal") {
        std::string sealed, mail;
        const std::string& kv = args[2];
        if (!ctx.store.findUser(args[1], sealed, mail) || (kv != "1" && kv != "2" && kv != "3") ||
            !IsDigest(args[3]) || !IsDigest(args[4])) {
            err << "unknown user, key version not 1 to 3, or a digest not 40 lower-case hex digits\n";
            return 1;
        }
        // Keeps the same form as the registration exchange: the first digest in the clear and the
        // second sealed. The check above leaves only "1", "2" or "3", so kv[0] - '0' is the
        // version.
        ctx.store.addTerminal(args[1], kv[0] - '0', args[3], Seal(ctx.masterKey, args[4]));
    } else if (cmd == "terminals") {
        for (const auto& t : ctx.store.terminalsOf(args[1])) {
            out << t.keyVersion << " " << t.pcid1 << "\n";
        }
    } else if (cmd == "set-key-version") {
        // Context::currentKeyVersion reads any other text as 2, so a wrong value has to be refused
        // here to be noticed at all.
        if (args[1] != "1" && args[1] != "2" && args[1] != "3") {
            err << "key version must be 1, 2 or 3\n";
            return 1;
        }
        ctx.store.setSetting(Setting::kKeyVersion, args[1]);
    } else if (cmd == "set-exe-ver") {
        ctx.store.setSetting(Setting::kExeVer, args[1]);
    } else if (cmd == "set-version-text") {
        ctx.store.setSetting(Setting::kVersionText, args[1]);
    } else if (cmd == "set-download-releases") {
        // The parsed list serves only as a check; the text is stored as it was given and has to be
        // parsed again by its reader.
        if (DownloadReleases(args[1]).empty()) {
            err << "releases must be a comma-separated list such as deb12u1,deb13u1\n";
            return 1;
        }
        ctx.store.setSetting(Setting::kDownloadReleases, args[1]);
    } else if (cmd == "download-key") {
        out << PublicKeyBase64(ctx.downloadKey) << "\n";
    } else if (cmd == "set-password-policy") {
        ctx.store.setSetting(Setting::kPasswordPolicy, args[1]);
    } else if (cmd == "outbox") {
        for (const auto& m : ctx.store.mails()) {
            out << "--- mail " << m.id << "\nTo: " << m.recipient << "\nSubject: " << m.subject
                << "\n\n" << m.body << "\n";
        }
    } else if (cmd == "fault-status") {
        const int code = std::atoi(args[1].c_str());
        // atoi stops at the first character that is not a digit, so "200x" would pass the range
        // test as 200. IsNumber refuses it.
        if (!IsNumber(args[1]) || code < 100 || code > 599) {
            err << "status must be 100 to 599\n";
            return 1;
        }
        SetFault(ctx, Setting::kFaultStatus, Setting::kFaultStatusPath, args);
    } else if (cmd == "fault-delay") {
        if (!IsNumber(args[1])) {
            err << "delay must be a number of milliseconds\n";
            return 1;
        }
        SetFault(ctx, Setting::kFaultDelay, Setting::kFaultDelayPath, args);
    } else if (cmd == "fault-forge") {
        // What a service that does not behave would send in place of an address.
        if (args[1] == "tourl") {
            ctx.store.setSetting(Setting::kFaultTourl, args[2]);
        } else if (args[1] == "svh") {
            ctx.store.setSetting(Setting::kFaultSvh, args[2]);
        } else if (args[1] == "sums-signature") {
            std::string bytes;
            // The decoded bytes are dropped: decoding only proves that the text is Base64, and the
            // text itself is stored.
            if (!Base64Decode(args[2], bytes)) {
                err << "the signature must be Base64\n";
                return 1;
            }
            ctx.store.setSetting(Setting::kFaultSumsSignature, args[2]);
        } else {
            err << "field must be tourl, svh or sums-signature\n";
            return 1;
        }
    } else if (cmd == "fault-refuse") {
        ctx.store.setSetting(Setting::kFaultRefuse, args[1]);
    } else if (cmd == "fault-oversize") {
        if (!IsNumber(args[1]) || args[1].size() > 9) {
            err << "the size must be a number of bytes below 1000000000\n";
            return 1;
        }
        ctx.store.setSetting(Setting::kFaultOversize, args[1]);
    } else if (cmd == "set-proxy-script") {
        // "-" reads the script from standard input; an empty script takes it away.
        std::string script;
        if (args[1] == "-") {
            script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            // Binary mode keeps the script's bytes and line ends unchanged.
            std::ifstream in(args[1], std::ios::binary);
            if (!in) {
                err << "cannot read " << args[1] << "\n";
                return 1;
            }
            script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The limit counts bytes, not characters, and is tested after the whole input has been
        // read. A script of exactly 65536 bytes still passes.
        if (script.size() > kMaxProxyScript) {
            err << "a proxy script may hold at most " << kMaxProxyScript << " bytes\n";
            return 1;
        }
        if (script.empty()) {
            ctx.store.removeSetting(Setting::kProxyScript);
        } else {
            ctx.store.setSetting(Setting::kProxyScript, script);
        }
    } else if (cmd == "fault-clear") {
        // A new fault setting must be added to this list, or it stays in force after
        // "fault-clear".
        for (const char* name : {Setting::kFaultStatus, Setting::kFaultStatusPath,
                                 Setting::kFaultDelay, Setting::kFaultDelayPath,
                                 Setting::kFaultTourl, Setting::kFaultSvh, Setting::kFaultSumsSignature,
                                 Setting::kFaultRefuse, Setting::kFaultOversize}) {
            ctx.store.removeSetting(name);
        }
    }
    // Every branch that succeeds ends here. A name added to the arity table without a branch of
    // its own would also return 0, having done nothing.
    return 0;
}

}  // namespace TolvaneService

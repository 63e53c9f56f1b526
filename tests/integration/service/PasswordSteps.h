// The password change and reissue conversations as the client holds them, built with the
// test's own ciphers: shared by the exchange tests and the crash test.
#pragma once

#include "ClientSide.h"

#include <regex>
#include <utility>

namespace ServiceTests {

// Plays the client in the two password conversations, change and reissue, by building the
// enciphered form fields and posting them through a borrowed Talker. A conversation starts with a
// screen or a mailed link, whose JSON reply gives the address for the next post. The first
// enciphered fields use the fixed texts below; the accepted reply then yields step keys, which
// protect the password digests. Nothing is remembered between calls, so the caller passes the
// earlier replies back in and can alter them to provoke a refusal.
inline const char* const kChangeKey = "Np6&Xr3*Bm8#Kt1=";
inline const char* const kChangeIv = "Ue2@Wq7!Ja4^Ls9+";
// The reissue conversation has its own pair, which also covers the parameter taken from the mailed
// link.
inline const char* const kReissueKey = "Gf1#Vk6+Ot3&Ea8*";
inline const char* const kReissueIv = "Hc4~Dz9^Sj2!Pw7@";

/// The path of an address ("http://host:port/path" gives "/path").
inline std::string PathOf(const std::string& address) {
    const auto scheme = address.find("://");
    return scheme == std::string::npos ? address : address.substr(address.find('/', scheme + 3));
}

/// The newest reissue link in a text (the outbox), as a path; empty when there is none.
inline std::string LastReissueLink(const std::string& outbox) {
    std::smatch m;
    std::string last;
    // Each round resumes behind the previous match and overwrites last, so the final link in the
    // text wins. This gives the newest one as long as the outbox lists mails in the order they
    // were sent.
    for (auto it = outbox.cbegin();
         std::regex_search(it, outbox.cend(), m, std::regex("http://\\S+st=C&p=\\w+"));
         it = m.suffix().first) {
        last = m.str(0);
    }
    return PathOf(last);
}

/// Talks the password conversations through one Talker.
class PasswordSteps {
public:
    // Keeps a reference, so the Talker must outlive this object; when a test replaces its Talker,
    // it needs a new PasswordSteps as well.
    explicit PasswordSteps(Talker& talk) : talk_(talk) {}

    picojson::object postForm(const std::string& address,
                              const std::vector<std::pair<std::string, std::string>>& fields) {
        return ParseObject(talk_.post(PathOf(address), Form(fields)));
    }
    // Step keys from "k1" and "k2" under the PC's second digest.
    static std::pair<std::string, std::string> StepKeys(const picojson::object& a, const Pc& pc) {
        // The first value serves as key and the second as IV for the next step. The slices of the
        // digest overlap, 0-15 and 16-31 for k1, 8-23 and 24-39 for k2, so it must be at least 40
        // characters long.
        return {DecText(Str(a, "k1"), pc.pcid2.substr(0, 16), pc.pcid2.substr(16, 16)),
                DecText(Str(a, "k2"), pc.pcid2.substr(8, 16), pc.pcid2.substr(24, 16))};
    }
    // Runs a whole logon on a fresh page and answers false whichever step refuses. The PC must be
    // registered under key version 2, which is fixed here. If step A is refused, step B is not
    // sent, as its reply would have no keys to work with.
    bool canLogOn(const std::string& user, const Pc& p, const std::string& password) {
        const LogonPage page = talk_.logonPage();
        const auto a = talk_.stepA(page, user, p, "2");
        return Str(a, "r") == "S" && Str(talk_.stepB(page, a, p, password, "2"), "r") == "S";
    }

    picojson::object changeScreen() {
        // A new logon page is fetched just for its session address; the change screen that comes
        // back has an address and request key of its own.
        return postForm(talk_.logonPage().sve, {{"toid", "w.WLgsub"}});
    }
    picojson::object changeA(const picojson::object& screen, const std::string& user, const Pc& p) {
        return postForm(Str(screen, "url/sve"), {{"p1", EncText(user, kChangeKey, kChangeIv)},
                                                 {"p2", EncText(p.pcid1, kChangeKey, kChangeIv)},
                                                 {"p3", Str(screen, "reqkey")},
                                                 {"p4", "W"},
                                                 {"p5", "I"},
                                                 {"p6", "2"},
                                                 {"step", "A"},
                                                 {"toid", "w.WCgps"}});
    }
    // Expects an accepted reply of changeA for the same screen and PC, since the keys for both
    // digests come from it. The passwords travel as SHA-1 digests, not as text.
    picojson::object changeB(const picojson::object& screen, const picojson::object& a,
                             const Pc& p, const std::string& oldPw, const std::string& newPw) {
        const auto [key, iv] = StepKeys(a, p);
        return postForm(Str(screen, "url/sve"), {{"p1", Str(a, "id")},
                                                 {"p2", EncText(Sha1Hex(oldPw), key, iv)},
                                                 {"p3", EncText(Sha1Hex(newPw), key, iv)},
                                                 {"p4", Str(screen, "reqkey")},
                                                 {"step", "B"},
                                                 {"toid", "w.WCgps"}});
    }

    /// The first reissue screen (st=A).
    picojson::object reissueScreen() {
        return postForm(talk_.logonPage().sve, {{"toid", "w.WReissuePwd"}, {"st", "A"}});
    }
    /// Asks for a reissue for user from PC p on that screen; returns the reply of st=B.
    picojson::object reissueRequest(const picojson::object& screen, const std::string& user,
                                    const Pc& p) {
        // No request key is sent here, so "W", "I" and the key version sit one field earlier than
        // in changeA; the session in the address ties the request to its screen.
        return postForm(Str(screen, "url/sve"), {{"p1", EncText(user, kReissueKey, kReissueIv)},
                                                 {"p2", EncText(p.pcid1, kReissueKey, kReissueIv)},
                                                 {"p3", "W"},
                                                 {"p4", "I"},
                                                 {"p5", "2"},
                                                 {"st", "B"},
                                                 {"toid", "w.WReissuePwd"}});
    }
    picojson::object reissueD(const picojson::object& page, const std::string& user, const Pc& p) {
        return postForm(Str(page, "url/sve"),
                        {{"p1", EncText(user, kReissueKey, kReissueIv)},
                         {"p2", EncText(p.pcid1, kReissueKey, kReissueIv)},
                         {"p3", EncText(Str(page, "p"), kReissueKey, kReissueIv)},
                         {"p4", "W"},
                         {"p5", "I"},
                         {"p6", "2"},
                         {"st", "D"},
                         {"toid", "w.WReissuePwd"}});
    }
    // Sends pparam twice, under the reissue texts in p2 and under the step keys in p4. It is an
    // argument of its own, not read from page, so that a test can send a wrong one.
    picojson::object reissueE(const picojson::object& page, const picojson::object& d, const Pc& p,
                              const std::string& newPw, const std::string& pparam) {
        const auto [key, iv] = StepKeys(d, p);
        return postForm(Str(page, "url/sve"),
                        {{"p1", Str(d, "id")},
                         {"p2", EncText(pparam, kReissueKey, kReissueIv)},
                         {"p3", EncText(Sha1Hex(newPw), key, iv)},
                         {"p4", EncText(pparam, key, iv)},
                         {"st", "E"},
                         {"toid", "w.WReissuePwd"}});
    }

private:
    Talker& talk_;
};

}  // namespace ServiceTests

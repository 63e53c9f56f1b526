// The service's state in one SQLite file: accounts, terminals, initial-setting numbers,
// request keys, logons, settings and the outbox. Every query is a prepared statement.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TolvaneService {

/// A prepared statement bound step by step; reset for reuse is not needed (one use each).
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int index, const std::string& value);
    Statement& bind(int index, int64_t value);
    /// True while a row is available.
    bool step();
    /// Runs to completion; throws on error.
    void run();
    std::string text(int column) const;
    int64_t integer(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_;
};

struct Terminal {
    int64_t id = 0;
    std::string userId;
    int keyVersion = 0;
    std::string pcid1;
    std::string pcid2;
};

/// One issued procedure page: request key, server session and what it was issued for.
struct RequestKey {
    std::string reqkey;
    std::string jsessionid;
    std::string kind;
    std::string target;
    std::string userId;
    int state = 0;  // see RequestKeyState
    int64_t created = 0;
};
enum RequestKeyState { kIssued = 0, kAuthenticated = 1, kUsed = 2 };

/// One logon in progress ("w.WSign" steps A to D).
struct Logon {
    std::string logonId;
    std::string reqkey;
    std::string userId;
    int64_t terminalId = 0;
    int keyVersion = 0;
    std::string sealedKeys;  // the step-B key and IV texts, sealed
    int stage = 0;           // see LogonStage
    std::string token;
    std::string sealedRsa;   // private key of step C, sealed
    int64_t created = 0;
};
enum LogonStage { kStageA = 0, kStageB = 1, kStageC = 2, kStageDone = 3, kStageSpent = -1 };

/// A registration in progress: the RSA key pair and user parameter of one registration form.
struct Enrolment {
    std::string token;       // the "u" the client sends back
    std::string userId;      // empty when the page was not issued for a known user
    std::string number;      // the initial-setting number it came from, if any
    std::string jsessionid;
    std::string sealedRsa;
    int64_t created = 0;
    bool used = false;
};

struct Mail {
    int64_t id = 0;
    int64_t created = 0;
    std::string recipient;
    std::string subject;
    std::string body;
};

class Store {
public:
    /// Opens (creating when needed) DIR/service.db; throws std::runtime_error on failure.
    explicit Store(const std::string& dataDir);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// One lock for everything; hold it over a read-check-write sequence.
    std::recursive_mutex& mutex() { return mutex_; }
    /// Runs fn inside one transaction (rolled back when it throws), so that a process killed
    /// half-way leaves all of fn's writes or none. IMMEDIATE takes the write lock at once:
    /// another process (an administrative subcommand) waits instead of reading what fn is
    /// about to change. Not to be nested.
    template <class Fn>
    auto transaction(Fn fn) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        exec("BEGIN IMMEDIATE");
        try {
            auto r = fn();
            exec("COMMIT");
            return r;
        } catch (...) {
            rollback();
            throw;
        }
    }

    std::string setting(const std::string& name, const std::string& fallback) const;
    void setSetting(const std::string& name, const std::string& value);
    void removeSetting(const std::string& name);

    bool addUser(const std::string& userId, const std::string& sealedDigest, const std::string& mail);
    bool setUserDigest(const std::string& userId, const std::string& sealedDigest);
    /// Sealed password digest and mail of a user, if known.
    bool findUser(const std::string& userId, std::string& sealedDigest, std::string& mail) const;

    /// Adds a terminal (or replaces the pcid2 of an identical one); returns its id.
    int64_t addTerminal(const std::string& userId, int keyVersion, const std::string& pcid1,
                        const std::string& pcid2sealed);
    std::optional<Terminal> findTerminal(const std::string& userId, int keyVersion,
                                         const std::string& pcid1) const;
    std::optional<Terminal> terminalById(int64_t id) const;
    std::vector<Terminal> terminalsOf(const std::string& userId) const;
    /// Moves a terminal to another key version and identifier.
    void rekeyTerminal(int64_t id, int keyVersion, const std::string& pcid1,
                       const std::string& pcid2sealed);

    void addNumber(const std::string& number, const std::string& userId, int64_t expires);
    /// The user of an unused, unexpired number; marks nothing.
    std::optional<std::string> numberUser(const std::string& number, int64_t now) const;
    void useNumber(const std::string& number);

    void addRequestKey(const RequestKey& key);
    std::optional<RequestKey> findRequestKey(const std::string& reqkey) const;
    std::optional<RequestKey> requestKeyBySession(const std::string& jsessionid) const;
    void setRequestKeyState(const std::string& reqkey, int state, const std::string& userId);

    void addLogon(const Logon& logon);
    std::optional<Logon> findLogon(const std::string& logonId) const;
    /// The newest logon of the user at the given stage.
    std::optional<Logon> latestLogon(const std::string& userId, int stage) const;
    std::optional<Logon> logonByToken(const std::string& token) const;
    void updateLogon(const Logon& logon);

    std::vector<std::string> userIds() const;

    void addEnrolment(const Enrolment& e);
    std::optional<Enrolment> findEnrolment(const std::string& token) const;
    void useEnrolment(const std::string& token);

    /// Forgets key-version retry notes, and request keys, logons and enrolments created before
    /// the given time.
    void purge(int64_t before);

    void addMail(const std::string& recipient, const std::string& subject, const std::string& body);
    std::vector<Mail> mails() const;

private:
    void exec(const char* sql);
    /// Ends an open transaction without its writes; never throws (the caller is already
    /// handling a failure, and SQLite may have rolled back on its own).
    void rollback() noexcept;
    std::optional<RequestKey> requestKeyWhere(const char* column, const std::string& value) const;
    std::optional<Logon> logonWhere(const char* column, const std::string& value) const;

    sqlite3* db_ = nullptr;
    mutable std::recursive_mutex mutex_;
};

/// Seconds since the epoch.
int64_t Now();

}  // namespace TolvaneService

/*
 * Keeps the service's lasting state in one SQLite database, service.db in the data directory.
 * Opening the store also creates the tables; after that, an operation takes the recursive mutex,
 * prepares a short-lived Statement, binds its values, steps it and copies the rows into plain
 * structs, so no result depends on SQLite memory afterwards. Failures in preparing or stepping
 * surface as std::runtime_error, while an absent row is an ordinary result (false, nullopt or a
 * fallback). Sealed values pass through as they are: nothing here seals or opens them. Expiry and
 * stage rules are mostly the caller's, since many lookups return rows of whatever age or state.
 */
#include "Store.h"

#include <ctime>
#include <stdexcept>

namespace TolvaneService {

namespace {

// Runs at every open, so the statements have to be repeatable. IF NOT EXISTS leaves an existing
// table as it is: a column added here does not reach a database created earlier. WAL lets readers
// go on while another connection writes. The UNIQUE on terminals is also the conflict target that
// addTerminal names; without it that statement would not prepare.
const char* const kSchema = R"SQL(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY, sealed_digest TEXT NOT NULL,
  mail TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS terminals(id INTEGER PRIMARY KEY, user_id TEXT NOT NULL,
  key_version INTEGER NOT NULL, pcid1 TEXT NOT NULL, sealed_pcid2 TEXT NOT NULL,
  UNIQUE(user_id, key_version, pcid1));
CREATE TABLE IF NOT EXISTS numbers(number TEXT PRIMARY KEY, user_id TEXT NOT NULL,
  expires INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS reqkeys(reqkey TEXT PRIMARY KEY, jsessionid TEXT NOT NULL,
  kind TEXT NOT NULL, target TEXT NOT NULL, user_id TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS logons(logon_id TEXT PRIMARY KEY, reqkey TEXT NOT NULL,
  user_id TEXT NOT NULL, terminal_id INTEGER NOT NULL, key_version INTEGER NOT NULL,
  sealed_keys TEXT NOT NULL, stage INTEGER NOT NULL, token TEXT NOT NULL DEFAULT '',
  sealed_rsa TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS enrolments(token TEXT PRIMARY KEY, user_id TEXT NOT NULL,
  number TEXT NOT NULL, jsessionid TEXT NOT NULL, sealed_rsa TEXT NOT NULL,
  created INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS outbox(id INTEGER PRIMARY KEY, created INTEGER NOT NULL,
  recipient TEXT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL);
)SQL";

// The order is fixed by ReadLogon, which reads by position. A new column goes at the end, or the
// indexes there have to move with it.
const char* const kLogonColumns =
    "logon_id, reqkey, user_id, terminal_id, key_version, sealed_keys, stage, token, sealed_rsa, "
    "created";

// Needs a statement standing on a row, that is, after step() returned true, whose SELECT lists
// kLogonColumns in that order.
Logon ReadLogon(const Statement& s) {
    Logon l;
    l.logonId = s.text(0);
    l.reqkey = s.text(1);
    l.userId = s.text(2);
    l.terminalId = s.integer(3);
    l.keyVersion = static_cast<int>(s.integer(4));
    l.sealedKeys = s.text(5);
    l.stage = static_cast<int>(s.integer(6));
    l.token = s.text(7);
    l.sealedRsa = s.text(8);
    l.created = s.integer(9);
    return l;
}

// Expects the columns id, user_id, key_version, pcid1, sealed_pcid2; the three terminal queries
// below repeat that list and must stay in step with it. The pcid2 field receives the sealed text,
// not the plain digest.
Terminal ReadTerminal(const Statement& s) {
    Terminal t;
    t.id = s.integer(0);
    t.userId = s.text(1);
    t.keyVersion = static_cast<int>(s.integer(2));
    t.pcid1 = s.text(3);
    t.pcid2 = s.text(4);
    return t;
}

}  // namespace

// Whole seconds since the epoch, the same unit as the lifetimes in Service.h, so the two can be
// added and compared directly.
int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Compiles the first statement of sql only. The text is needed just during this call, which is why
// callers may pass c_str() of a temporary string. On failure SQLite leaves stmt_ null, so throwing
// from here, where the destructor will not run, leaks nothing.
Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
    }
}

// Finalizing also ends any read still in progress, such as a lookup that stopped after its first
// row. Statements have to be gone before the connection is closed; here they are locals or
// temporaries of a single method.
Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Parameters count from 1, while the columns in text() and integer() count from 0.
// SQLITE_TRANSIENT makes SQLite take its own copy, so value may die before step(). The explicit
// length keeps bytes after an embedded NUL.
Statement& Statement::bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

// True means a row is ready to read, false that the statement has finished. Anything else throws,
// including a violated constraint and a database still locked when the busy time-out has run out.
bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
}

// For statements whose rows do not matter: steps to the end and drops whatever comes back. A write
// takes effect only through stepping, so a bound statement without run() changes nothing.
void Statement::run() {
    while (step()) {
    }
}

std::string Statement::text(int column) const {
    // Ask for the text before the byte count: this call may convert the value, and
    // sqlite3_column_bytes then reports the length of the converted form. The pointer lasts only
    // until the next step or finalize, hence the copy. NULL becomes an empty string.
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

Store::Store(const std::string& dataDir) {
    const std::string path = dataDir + "/service.db";
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open normally still yields a handle, which carries the error and must be
        // closed; it is null only when memory ran out. The message is copied first because it
        // belongs to the handle.
        const std::string err = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + path + ": " + err);
    }
    // Administrative subcommands write while the service runs.
    sqlite3_busy_timeout(db_, 10000);
    // Comes after the busy time-out is set, so that creating the tables also waits for another
    // process holding the lock instead of failing at once.
    exec(kSchema);
}

Store::~Store() {
    sqlite3_close(db_);
}

// Runs several statements in one go, without parameters, which Statement cannot do. The schema
// therefore has to pass through here.
void Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // SQLite allocated the message, so it is copied, then freed, before the throw leaves the
        // function.
        const std::string msg = err ? err : "unknown";
        sqlite3_free(err);
        throw std::runtime_error("SQL failed: " + msg);
    }
}

// Autocommit is off only inside an open transaction, so calling this with none open does nothing.
// The result of ROLLBACK is ignored, which lets it run while an exception is already under way.
void Store::rollback() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// The fallback stands in for a missing row only: a setting stored as an empty string comes back
// empty.
std::string Store::setting(const std::string& name, const std::string& fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "SELECT value FROM settings WHERE name = ?");
    s.bind(1, name);
    return s.step() ? s.text(0) : fallback;
}

void Store::setSetting(const std::string& name, const std::string& value) {
    // One upsert instead of a lookup and a write, so another process cannot slip in between the
    // two. "excluded" is the row that could not be inserted, here the new value.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "INSERT INTO settings(name, value) VALUES(?, ?) "
                     "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    s.bind(1, name).bind(2, value).run();
}

void Store::removeSetting(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The temporary Statement lives to the end of the full expression, so it is finalized right
    // after run(). Removing an absent name is no error.
    Statement(db_, "DELETE FROM settings WHERE name = ?").bind(1, name).run();
}

// An existing user is left untouched, digest and mail included, and the result is false.
bool Store::addUser(const std::string& userId, const std::string& sealedDigest,
                    const std::string& mail) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "INSERT OR IGNORE INTO users(user_id, sealed_digest, mail) VALUES(?, ?, ?)");
    s.bind(1, userId).bind(2, sealedDigest).bind(3, mail).run();
    // The count belongs to the connection's latest completed write, so it must be read under the
    // same lock as the INSERT; otherwise another thread's write could replace it. An ignored
    // insert counts 0.
    return sqlite3_changes(db_) == 1;
}

bool Store::setUserDigest(const std::string& userId, const std::string& sealedDigest) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "UPDATE users SET sealed_digest = ? WHERE user_id = ?");
    s.bind(1, sealedDigest).bind(2, userId).run();
    // SQLite counts matched rows even when the value stays the same, so false means an unknown
    // user, not an unchanged digest.
    return sqlite3_changes(db_) == 1;
}

// When the user is unknown, both output strings keep what the caller had in them.
bool Store::findUser(const std::string& userId, std::string& sealedDigest,
                     std::string& mail) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "SELECT sealed_digest, mail FROM users WHERE user_id = ?");
    s.bind(1, userId);
    if (!s.step()) return false;
    sealedDigest = s.text(0);
    mail = s.text(1);
    return true;
}

// Registering the same user, key version and pcid1 again replaces only the sealed second digest.
// The row keeps its id, so logons that refer to it by terminal_id stay valid.
int64_t Store::addTerminal(const std::string& userId, int keyVersion, const std::string& pcid1,
                           const std::string& pcid2sealed) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "INSERT INTO terminals(user_id, key_version, pcid1, sealed_pcid2) "
                     "VALUES(?, ?, ?, ?) ON CONFLICT(user_id, key_version, pcid1) "
                     "DO UPDATE SET sealed_pcid2 = excluded.sealed_pcid2");
    s.bind(1, userId).bind(2, int64_t{keyVersion}).bind(3, pcid1).bind(4, pcid2sealed).run();
    // Looked up rather than taken from the last insert id, which an upsert that ends as an update
    // does not set. findTerminal locks again, which works because the mutex is recursive.
    auto t = findTerminal(userId, keyVersion, pcid1);
    return t ? t->id : 0;
}

std::optional<Terminal> Store::findTerminal(const std::string& userId, int keyVersion,
                                            const std::string& pcid1) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "SELECT id, user_id, key_version, pcid1, sealed_pcid2 FROM terminals "
                     "WHERE user_id = ? AND key_version = ? AND pcid1 = ?");
    s.bind(1, userId).bind(2, int64_t{keyVersion}).bind(3, pcid1);
    if (!s.step()) return std::nullopt;
    return ReadTerminal(s);
}

std::optional<Terminal> Store::terminalById(int64_t id) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "SELECT id, user_id, key_version, pcid1, sealed_pcid2 FROM terminals "
                     "WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return ReadTerminal(s);
}

std::vector<Terminal> Store::terminalsOf(const std::string& userId) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Newest key version first, then the oldest registration: rows (id 5, version 2), (id 2,
    // version 2) and (id 7, version 3) come back as 7, 2, 5.
    Statement s(db_, "SELECT id, user_id, key_version, pcid1, sealed_pcid2 FROM terminals "
                     "WHERE user_id = ? ORDER BY key_version DESC, id");
    s.bind(1, userId);
    std::vector<Terminal> out;
    while (s.step()) out.push_back(ReadTerminal(s));
    return out;
}

// Moves a terminal to another key version while keeping its id. If row 4 is to become version 3
// with pcid1 B and row 9 of the same user already holds that pair, row 9 is deleted first;
// otherwise the UPDATE would break the UNIQUE constraint. An unknown id changes nothing.
void Store::rekeyTerminal(int64_t id, int keyVersion, const std::string& pcid1,
                          const std::string& pcid2sealed) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The same PC may already be known under the new version (registered twice): keep one row.
    auto self = terminalById(id);
    if (self) {
        // "id <> ?" spares the row itself when it already has the target version and pcid1.
        Statement(db_, "DELETE FROM terminals WHERE user_id = ? AND key_version = ? AND pcid1 = ? "
                       "AND id <> ?")
            .bind(1, self->userId).bind(2, int64_t{keyVersion}).bind(3, pcid1).bind(4, id).run();
    }
    Statement s(db_, "UPDATE terminals SET key_version = ?, pcid1 = ?, sealed_pcid2 = ? "
                     "WHERE id = ?");
    s.bind(1, int64_t{keyVersion}).bind(2, pcid1).bind(3, pcid2sealed).bind(4, id).run();
}

// expires is a point in time, not a duration. A number already in the table, used or not, makes
// run() throw.
void Store::addNumber(const std::string& number, const std::string& userId, int64_t expires) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "INSERT INTO numbers(number, user_id, expires) VALUES(?, ?, ?)")
        .bind(1, number).bind(2, userId).bind(3, expires).run();
}

std::optional<std::string> Store::numberUser(const std::string& number, int64_t now) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Unknown, used and expired numbers all give nullopt. The comparison is strict: with expires
    // 1000 the number works at 999 and no longer at 1000. Looking it up does not use it up; that
    // takes useNumber.
    Statement s(db_, "SELECT user_id FROM numbers WHERE number = ? AND used = 0 AND expires > ?");
    s.bind(1, number).bind(2, now);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

void Store::useNumber(const std::string& number) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "UPDATE numbers SET used = 1 WHERE number = ?").bind(1, number).run();
}

void Store::addRequestKey(const RequestKey& k) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "INSERT INTO reqkeys(reqkey, jsessionid, kind, target, user_id, state, created) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(1, k.reqkey).bind(2, k.jsessionid).bind(3, k.kind).bind(4, k.target)
        .bind(5, k.userId).bind(6, int64_t{k.state}).bind(7, k.created).run();
}

// A column name cannot be a bound parameter, so it is joined into the SQL, while the value is
// bound. The key is returned whatever its state or age; callers have to check both.
std::optional<RequestKey> Store::requestKeyWhere(const char* column,
                                                  const std::string& value) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // column is one of two fixed names chosen by the callers below, never outside input.
    Statement s(db_, (std::string("SELECT reqkey, jsessionid, kind, target, user_id, state, "
                                  "created FROM reqkeys WHERE ") + column + " = ?").c_str());
    s.bind(1, value);
    if (!s.step()) return std::nullopt;
    RequestKey k;
    k.reqkey = s.text(0);
    k.jsessionid = s.text(1);
    k.kind = s.text(2);
    k.target = s.text(3);
    k.userId = s.text(4);
    k.state = static_cast<int>(s.integer(5));
    k.created = s.integer(6);
    return k;
}

std::optional<RequestKey> Store::findRequestKey(const std::string& reqkey) const {
    return requestKeyWhere("reqkey", reqkey);
}

std::optional<RequestKey> Store::requestKeyBySession(const std::string& jsessionid) const {
    return requestKeyWhere("jsessionid", jsessionid);
}

// Writes the user along with the state, so a caller that only moves the state on must pass the
// current user ID again or it is overwritten.
void Store::setRequestKeyState(const std::string& reqkey, int state, const std::string& userId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "UPDATE reqkeys SET state = ?, user_id = ? WHERE reqkey = ?")
        .bind(1, int64_t{state}).bind(2, userId).bind(3, reqkey).run();
}

void Store::addLogon(const Logon& l) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "INSERT INTO logons(logon_id, reqkey, user_id, terminal_id, key_version, "
                   "sealed_keys, stage, token, sealed_rsa, created) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, l.logonId).bind(2, l.reqkey).bind(3, l.userId).bind(4, l.terminalId)
        .bind(5, int64_t{l.keyVersion}).bind(6, l.sealedKeys).bind(7, int64_t{l.stage})
        .bind(8, l.token).bind(9, l.sealedRsa).bind(10, l.created).run();
}

std::optional<Logon> Store::logonWhere(const char* column, const std::string& value) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // column is one of two fixed names chosen by the callers below, never outside input.
    Statement s(db_, (std::string("SELECT ") + kLogonColumns + " FROM logons WHERE " + column +
                      " = ?").c_str());
    s.bind(1, value);
    if (!s.step()) return std::nullopt;
    return ReadLogon(s);
}

std::optional<Logon> Store::findLogon(const std::string& logonId) const {
    return logonWhere("logon_id", logonId);
}

// Filters by user and stage, not by age. created has a resolution of one second, so rowid settles
// ties: of two logons made in the same second, with rowids 7 and 8, the second is returned.
std::optional<Logon> Store::latestLogon(const std::string& userId, int stage) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kLogonColumns +
                      " FROM logons WHERE user_id = ? AND stage = ? ORDER BY created DESC, rowid DESC")
                         .c_str());
    s.bind(1, userId).bind(2, int64_t{stage});
    if (!s.step()) return std::nullopt;
    return ReadLogon(s);
}

std::optional<Logon> Store::logonByToken(const std::string& token) const {
    return logonWhere("token", token);
}

// Saves only the stage, token and sealed fields. Changes to the other members of l are not stored;
// as created stays, an update does not make the logon any younger.
void Store::updateLogon(const Logon& l) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "UPDATE logons SET stage = ?, token = ?, sealed_rsa = ?, sealed_keys = ? "
                   "WHERE logon_id = ?")
        .bind(1, int64_t{l.stage}).bind(2, l.token).bind(3, l.sealedRsa).bind(4, l.sealedKeys)
        .bind(5, l.logonId).run();
}

void Store::purge(int64_t before) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Retry notes only matter to a page in progress; a restart lets its client begin again.
    Statement(db_, "DELETE FROM settings WHERE name LIKE 'tried:%'").run();
    // Strictly older rows go: with before = 1000, one created at 999 is deleted and one at 1000
    // stays. Numbers, mails, users and terminals are not touched.
    Statement(db_, "DELETE FROM reqkeys WHERE created < ?").bind(1, before).run();
    Statement(db_, "DELETE FROM logons WHERE created < ?").bind(1, before).run();
    Statement(db_, "DELETE FROM enrolments WHERE created < ?").bind(1, before).run();
}

std::vector<std::string> Store::userIds() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "SELECT user_id FROM users ORDER BY user_id");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

// e.used is not written; a new row starts at the schema's default of 0.
void Store::addEnrolment(const Enrolment& e) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "INSERT INTO enrolments(token, user_id, number, jsessionid, sealed_rsa, created) "
                   "VALUES(?, ?, ?, ?, ?, ?)")
        .bind(1, e.token).bind(2, e.userId).bind(3, e.number).bind(4, e.jsessionid)
        .bind(5, e.sealedRsa).bind(6, e.created).run();
}

// Used enrolments are found as well, with an empty sealedRsa, so the caller has to check used
// before opening the key.
std::optional<Enrolment> Store::findEnrolment(const std::string& token) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement s(db_, "SELECT token, user_id, number, jsessionid, sealed_rsa, created, used "
                     "FROM enrolments WHERE token = ?");
    s.bind(1, token);
    if (!s.step()) return std::nullopt;
    Enrolment e;
    e.token = s.text(0);
    e.userId = s.text(1);
    e.number = s.text(2);
    e.jsessionid = s.text(3);
    e.sealedRsa = s.text(4);
    e.created = s.integer(5);
    e.used = s.integer(6) != 0;
    return e;
}

void Store::useEnrolment(const std::string& token) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Marks the row and erases its sealed key in one UPDATE, so no used enrolment is left holding
    // a key. The row remains, which lets a repeated attempt be told from an unknown token.
    Statement(db_, "UPDATE enrolments SET used = 1, sealed_rsa = '' WHERE token = ?")
        .bind(1, token).run();
}

// Only queues the message in the outbox table, stamped with the current time; SQLite assigns the
// id.
void Store::addMail(const std::string& recipient, const std::string& subject,
                    const std::string& body) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement(db_, "INSERT INTO outbox(created, recipient, subject, body) VALUES(?, ?, ?, ?)")
        .bind(1, Now()).bind(2, recipient).bind(3, subject).bind(4, body).run();
}

std::vector<Mail> Store::mails() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Ordering by id gives the order of queuing even for mails created in the same second. Reading
    // leaves the rows in place.
    Statement s(db_, "SELECT id, created, recipient, subject, body FROM outbox ORDER BY id");
    std::vector<Mail> out;
    while (s.step()) {
        Mail m;
        m.id = s.integer(0);
        m.created = s.integer(1);
        m.recipient = s.text(2);
        m.subject = s.text(3);
        m.body = s.text(4);
        out.push_back(m);
    }
    return out;
}

}  // namespace TolvaneService

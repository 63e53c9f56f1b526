// Only one version check or download at a time: the progress dialog lets
// events through, and a second check started from there would run a second
// transfer inside the first one.
#pragma once

namespace Tolvane {

/// Holds `flag` while it lives, unless it was held already (then false).
class OneAtATime {
public:
    explicit OneAtATime(bool& flag) : flag_(flag), acquired_(!flag) { if (acquired_) flag_ = true; }
    ~OneAtATime() { if (acquired_) flag_ = false; }
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;
    explicit operator bool() const { return acquired_; }

private:
    bool& flag_;
    bool acquired_;
};

}  // namespace Tolvane

#pragma once
// One running instance of a long loop at a time (a monitor): a loop that finds
// another one running leaves the work to it. Safe from any thread.
#include <atomic>

class SingleFlight {
public:
    // True when the caller is now the one running; false when one already is.
    bool try_enter() { return !running_.exchange(true); }
    void leave() { running_ = false; }
    bool running() const { return running_; }

    // Leaves on scope exit (the loop returned or threw).
    class Guard {
    public:
        explicit Guard(SingleFlight &flight) : flight_(flight) {}
        ~Guard() { flight_.leave(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        SingleFlight &flight_;
    };

private:
    std::atomic<bool> running_{false};
};

// The cancellation of the run a thread works for, for work that cannot be handed the run's
// progress object: a long parse deep below the optimisers asks it between its steps.
#pragma once

namespace sdng {
class IProgress;
}

class RunCancellation {
public:
    // While it lives, the thread works for the run of this progress object (null: of none).
    class Scope {
    public:
        explicit Scope(sdng::IProgress* progress);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        sdng::IProgress* m_outer;
    };

    // The progress object of the thread's run, for a thread the run starts to take along.
    static sdng::IProgress* current();
    // The thread's run has been cancelled.
    static bool requested();
};

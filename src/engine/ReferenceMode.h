#pragma once

namespace wexora {

// The softener, the fact extraction and the faithfulness check skip searches that provably find
// nothing, search with expressions reduced to the alternatives that can still match, and count
// characters without ICU where every unit is a character of its own. With a Scope alive on a thread,
// every one of those shortcuts is off on that thread and the plain ICU passes run instead; the
// results are the same either way, which is what the tests and benchmarks that set it compare.
class ReferenceMode {
public:
    static bool active();

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_previous;
    };
};

} // namespace wexora

#pragma once

// COM for the thread that runs the window: a single-threaded apartment, as
// the shell's dialogs and drag and drop expect.

#ifdef _WIN32

namespace vesk::win32 {

// Enters the thread's single-threaded apartment for its lifetime. Nests: a
// thread already in one just counts one more use.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    // False if the thread was already in the multithreaded apartment, or COM
    // could not start; nothing is undone then.
    bool initialised() const { return m_initialised; }

private:
    bool m_initialised;
};

} // namespace vesk::win32

#endif // _WIN32

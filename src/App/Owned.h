#pragma once
// A service the composition root owns: deleted with its owner, used like the plain pointer. GUI thread.
#include <memory>

template <typename T>
class Owned {
public:
    Owned() = default;
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    Owned &operator=(T *p) {
        p_.reset(p);
        return *this;
    }

    operator T *() const { return p_.get(); }
    T *operator->() const { return p_.get(); }
    T &operator*() const { return *p_; }
    T *get() const { return p_.get(); }

private:
    std::unique_ptr<T> p_;
};

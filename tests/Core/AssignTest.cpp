/*
 * Checks a setter helper that stores a value, calls the given member function and returns true
 * when the value differs from the stored one, and otherwise does nothing. All rows run on one
 * Model, so each starts from the title and count that the row before left.
 */
#include "Core/Assign.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

struct Base {
    int sent = 0;
    void changed() { ++sent; }
};

struct Model : Base {
    QString title;
    // changed is declared in Base, so this pointer has type void (Base::*)() as well.
    bool setTitle(const QString &t) { return assign(this, title, t, &Model::changed); }
    bool setTitleMoved(QString t) { return assign(this, title, std::move(t), &Base::changed); }
};

} // namespace

TEST(Assign, SendsTheSignalOnlyForANewValue) {
    struct Step {
        const char *value;
        bool moved;
        bool changed;
        int sent;
    };
    const Step steps[] = {
        {"", false, false, 0},  // equal to the start
        {"a", false, true, 1},  // new
        {"a", false, false, 1}, // the same again
        {"b", true, true, 2},   // new, moved in
        {"b", true, false, 2},
    };
    Model m;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        const QString value = QString::fromLatin1(s.value);
        const bool changed = s.moved ? m.setTitleMoved(value) : m.setTitle(value);
        EXPECT_EQ(changed, s.changed);
        EXPECT_EQ(m.title, value);
        EXPECT_EQ(m.sent, s.sent);
    }
}

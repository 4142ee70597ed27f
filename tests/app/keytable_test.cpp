// The one builder of the hosts' key tables, and both hosts' tables through it.
#include "app/keytable.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <vector>

#include "app/win32/winmap.h"
#include "web/keymap.h"

namespace {

using app::HostKey;
using app::KeyTableFault;
using cabinet::Key;

// Every key the controls use, each once, under a made-up name.
std::vector<HostKey<int>> controlKeys() {
    std::vector<HostKey<int>> t;
    // Controls may share a key, and a repeated one would make the table faulty before any case
    // spoils it.
    std::set<Key> seen;
    for (const cabinet::Control& c : cabinet::Controls)
        for (const Key k : c.Keys)
            if (k != Key::None && seen.insert(k).second) t.push_back({static_cast<int>(t.size()), k});
    // The codes count up from 0 in the order found, which leaves 1000 free for the cases that add
    // a key under a new name.
    return t;
}

TEST(KeyTable, TheBuilderFindsEachFault) {
    struct Case {
        const char* Name;
        void (*Spoil)(std::vector<HostKey<int>>&);
        KeyTableFault Want;
    };
    // Each case spoils one thing only. Q belongs to no control, so adding it under the last code
    // repeats the name but not the key.
    const Case cases[] = {
        {"whole", [](std::vector<HostKey<int>>&) {}, KeyTableFault::None},
        {"a key no control uses",
         [](std::vector<HostKey<int>>& t) { t.push_back({1000, *cabinet::KeyNamed("Q")}); },
         KeyTableFault::None},
        {"a name twice", [](std::vector<HostKey<int>>& t) { t.push_back({t.back().Code, *cabinet::KeyNamed("Q")}); },
         KeyTableFault::NameTwice},
        {"a key twice", [](std::vector<HostKey<int>>& t) { t.push_back({1000, t.front().K}); },
         KeyTableFault::KeyTwice},
        {"a control's key missing", [](std::vector<HostKey<int>>& t) { t.pop_back(); },
         KeyTableFault::ControlKeyMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh table each time, so one case's damage does not reach the next.
        std::vector<HostKey<int>> t = controlKeys();
        c.Spoil(t);
        EXPECT_EQ(app::FaultOf<int>(t), c.Want);
    }
}

// Both hosts' keyboards are whole, and each name finds its own key through
// the one lookup.
TEST(KeyTable, BothHostsTablesAreWholeAndFindTheirKeys) {
    // Generic because the two hosts name their keys by codes of different types, each with its own
    // lookup.
    const auto check = [](auto keys, auto find) {
        EXPECT_EQ(app::FaultOf(keys), KeyTableFault::None);
        for (const auto& m : keys) {
            SCOPED_TRACE(cabinet::NameOf(m.K));
            // A failure here leaves only the lambda, so the other host's table is still checked.
            ASSERT_EQ(find(m.Code), m.K);
        }
    };
    {
        SCOPED_TRACE("Windows' scan codes");
        check(app::win32::ScanKeys, app::win32::KeyForScanCode);
    }
    {
        SCOPED_TRACE("the browser's codes");
        check(web::CodeKeys, web::KeyForCode);
    }
}

}  // namespace

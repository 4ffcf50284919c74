#pragma once
// Moves the elements at `offsets` of a list so that they stand, in their old relative order, before the
// element that stood at `to` before the move (`to` equal to the size: at the end). Offsets out of range
// and repeats are ignored; `to` is held within 0..size. Works on any list with size(), at() and
// random-access iterators (QList, std::vector). Any thread.
#include <algorithm>
#include <utility>
#include <vector>

template <typename List, typename Offsets>
void moveOffsets(List &list, const Offsets &offsets, long long to) {
    const long long n = static_cast<long long>(list.size());
    to = std::clamp(to, 0LL, n);
    std::vector<char> moving(static_cast<size_t>(n), 0);
    for (const auto o : offsets)
        if (static_cast<long long>(o) >= 0 && static_cast<long long>(o) < n)
            moving[static_cast<size_t>(o)] = 1;
    List moved, rest;
    long long insertAt = 0;
    for (long long i = 0; i < n; ++i) {
        if (moving[static_cast<size_t>(i)]) {
            moved.push_back(list.at(i));
        } else {
            if (i < to)
                ++insertAt;
            rest.push_back(list.at(i));
        }
    }
    if (moved.empty())
        return;
    List out;
    for (long long i = 0; i < insertAt; ++i)
        out.push_back(rest.at(i));
    for (const auto &m : moved)
        out.push_back(m);
    for (long long i = insertAt; i < static_cast<long long>(rest.size()); ++i)
        out.push_back(rest.at(i));
    list = std::move(out);
}

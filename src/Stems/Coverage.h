#pragma once
// How many of an album's or artist's songs have stems. Any thread (a plain value).

struct Coverage {
    int total = 0;     // songs of the album or artist
    int withStems = 0; // those of them with stems
    bool operator==(const Coverage &) const = default;
};

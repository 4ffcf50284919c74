#pragma once
// Album anniversaries: the albums released on today's month and day in an earlier year, and those
// within three days before or after it. The anniversary is placed in this year, so the window never
// wraps around the turn of the year; 29 February falls on the last day of February in a common year;
// an impossible date (month 13, 31 April) is skipped. Pure; any thread.
#include "Plex/Album.h"

#include <QDate>
#include <QDateTime>
#include <QList>

struct Birthday {
    Album album;
    QDate date; // this year's anniversary, a day in the local zone
    int years = 0;
    bool operator==(const Birthday &) const = default;
};

struct Birthdays {
    QList<Birthday> today;  // oldest album first
    QList<Birthday> nearby; // earliest date first, then oldest album
    bool operator==(const Birthdays &) const = default;
};

// The release date of `released` ("YYYY-MM-DD", anything after ignored) as three numbers; false when it
// is too short or does not split into exactly three whole numbers.
bool releaseParts(const QString &released, int &year, int &month, int &day);

// `now` is read in the local zone.
Birthdays birthdays(const QList<Album> &albums, const QDateTime &now);

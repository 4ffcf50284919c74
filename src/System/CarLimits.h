#pragma once
// How much the car display shows: tabs, rows of a list (across its sections) and sections. Any thread.
struct CarLimits {
    int tabs = 5;
    int items = 500;
    int sections = 50;
};

#pragma once
// Where a library track without stems stands in the stem server's work. Any thread.

enum class StemState { stemming, queued, failed };

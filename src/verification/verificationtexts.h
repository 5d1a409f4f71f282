#pragma once

// The texts of verification and the calibration report, in one place.
namespace vantrel::verification::text {
} // namespace vantrel::verification::text

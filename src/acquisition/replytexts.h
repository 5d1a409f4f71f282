#pragma once

// Status texts of the poll cycle and the reply handler, exactly as the meter engineer knows them.
namespace vantrel::text {

inline constexpr char kCommunicationOk[] = "Communication OK !";
inline constexpr char kCommunicationError[] = "Communication Error !";
inline constexpr char kCommunicationTimeout[] = "Communication Error1 !";
inline constexpr char kCommand[] = "Command:";
inline constexpr char kSampling[] = "Sampling";
inline constexpr char kCommunicate[] = "communicate";
inline constexpr char kStopTest[] = "Stop test";

inline constexpr char kNormal[] = "Normal";
inline constexpr char kLowVoltage[] = "Low Voltage";
inline constexpr char kLostPhase[] = "Lost Phase";
inline constexpr char kPhaseReverse[] = "Phase Reverse";

} // namespace vantrel::text

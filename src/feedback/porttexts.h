#pragma once

// Texts of the port and the send point shown to the user, exactly as the meter engineer knows them.
namespace vantrel::text {

inline constexpr char kErrorMessageTitle[] = "Error Message";
inline constexpr char kSerialPortFailure[] = "Serial Port Failure";
inline constexpr char kOpenPortFirstly[] = "Open RS232 Port firstly!";
inline constexpr char kOpenPortFirstlyShort[] = "Open port firstly";
inline constexpr char kLink[] = "Link";
inline constexpr char kLineLostTitle[] = "Serial Port Lost";
// The box when a meter-changing request could not be recorded and so was not sent.
inline constexpr char kNotRecordedTitle[] = "Not Sent";
// Its last line: which request it was, in words ("enter or leave calibration: leave calibration").
inline constexpr char kNotSentRequest[] = "Request: %1";

} // namespace vantrel::text

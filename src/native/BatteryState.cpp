/*
 * Turns the answers of four battery features into one host record, whether they were read from the
 * device or arrived in a notification. Both ways meet in the apply() overloads, which fill in
 * level, voltage or speed and return a raw charging status. That status is translated separately
 * by setChargeStatus, which has to run after apply() because it looks at the speed already in the
 * record. An empty status means there is nothing to translate. No state is kept here; the caller
 * supplies the earlier record where one is needed.
 */
#include "native/BatteryState.h"

#include "hidpp20/Error.h"
#include "native/BatteryVoltageMap.h"

#include <stdexcept>

namespace TavloNative::BatteryState {

namespace {

// A charge type outside the three leaves the speed as it was, so in a fresh record it stays
// Unknown and setChargeStatus can still settle it.
void setChargeSpeed(BatteryInfo &record, HIDPP20::IBatteryVoltage::ChargeType chargeType)
{
    switch (chargeType) {
    case HIDPP20::IBatteryVoltage::Standard:
        record.ChargeSpeedStatus = ChargeSpeedStatusFlags::Standard;
        break;
    case HIDPP20::IBatteryVoltage::Fast:
        record.ChargeSpeedStatus = ChargeSpeedStatusFlags::Fast;
        break;
    case HIDPP20::IBatteryVoltage::Slow:
        record.ChargeSpeedStatus = ChargeSpeedStatusFlags::Slow;
        break;
    default:
        break;
    }
}

} // namespace

// Any status without a case of its own becomes Error, so a new code in BatteryStatus needs a case
// here. Discharging and Full leave the speed alone.
void setChargeStatus(BatteryInfo &record, uint8_t status)
{
    switch (status) {
    case HIDPP20::BatteryStatus::Discharging:
        record.ChargeStatus = ChargeStatusFlags::Discharging;
        break;
    case HIDPP20::BatteryStatus::Charging:
    case HIDPP20::BatteryStatus::ChargingOther:
        record.ChargeStatus = ChargeStatusFlags::Charging;
        // Only fills a gap: a Fast that apply() took from the voltage feature survives, while
        // features that report no speed end up with Standard.
        if (record.ChargeSpeedStatus == ChargeSpeedStatusFlags::Unknown)
            record.ChargeSpeedStatus = ChargeSpeedStatusFlags::Standard;
        break;
    case HIDPP20::BatteryStatus::Full:
        record.ChargeStatus = ChargeStatusFlags::ChargeComplete;
        break;
    case HIDPP20::BatteryStatus::ChargingSlow:
        record.ChargeStatus = ChargeStatusFlags::Charging;
        // Here the status itself names the speed, so it overrides whatever apply() stored.
        record.ChargeSpeedStatus = ChargeSpeedStatusFlags::Slow;
        break;
    default:
        record.ChargeStatus = ChargeStatusFlags::Error;
        break;
    }
}


std::optional<uint8_t> apply(const HIDPP20::IBatteryVoltage::BatteryVoltageInfo &v, BatteryInfo &record)
{
    record.Voltage = v.voltage;
    // The feature gives no percentage, so the level is looked up from the voltage.
    record.Level = BatteryVoltageMap::Lookup(record.Voltage);
    // Whatever the status: a discharging device reports Standard.
    setChargeSpeed(record, v.chargeType);
    return v.status;
}

// This feature reports no voltage: Voltage stays as it is.
std::optional<uint8_t> apply(const HIDPP20::IUnifiedBattery::BatteryStatusInfo &s, BatteryInfo &record)
{
    record.Level = s.stateOfCharge;
    return s.status;
}

std::optional<uint8_t> apply(const HIDPP20::IBatteryLevelStatus::BatteryLevelStatusInfo &s, BatteryInfo &record)
{
    record.Level = s.level;
    return s.status;
}

std::optional<uint8_t> apply(const HIDPP20::IADCMeasurement::Measurement &m, BatteryInfo &record)
{
    // Returns before the first write, so the record keeps its earlier values when no measurement
    // is present.
    if (!m.present)
        return std::nullopt;
    record.Voltage = m.voltage;
    record.Level = BatteryVoltageMap::Lookup(m.voltage);
    return m.charging ? HIDPP20::BatteryStatus::Charging : HIDPP20::BatteryStatus::Discharging;
}

// The record's ChargeStatus is not set here: the caller passes the returned status to
// setChargeStatus. Only the ADC case catches a device error; from the other three features it
// reaches the caller. An id outside the four leaves the record untouched.
std::optional<uint8_t> read(uint16_t featureId, HIDPP20::Device *dev, BatteryInfo &record)
{
    switch (featureId) {
    case HIDPP20::IBatteryVoltage::ID:
        return apply(HIDPP20::IBatteryVoltage(dev).getBatteryVoltage(), record);
    case HIDPP20::IUnifiedBattery::ID:
        return apply(HIDPP20::IUnifiedBattery(dev).getBatteryStatus(), record);
    case HIDPP20::IBatteryLevelStatus::ID:
        return apply(HIDPP20::IBatteryLevelStatus(dev).getBatteryLevelStatus(), record);
    case HIDPP20::IADCMeasurement::ID: {
        HIDPP20::IADCMeasurement::Measurement m;
        try {
            m = HIDPP20::IADCMeasurement(dev).getADCMeasurement();
        }
        catch (const HIDPP20::Error &) {
            // A connected headset that is idle answers with an error: it has
            // no battery state now, which is no failure.
            return std::nullopt;
        }
        return apply(m, record);
    }
    default:
        return std::nullopt;
    }
}

std::optional<BatteryInfo> fromNotification(uint16_t featureId, const std::vector<uint8_t> &params,
                                            const BatteryInfo &last)
{
    // Starts from the defaults, not from `last`, so only what is copied explicitly below carries
    // over.
    BatteryInfo record;
    std::optional<uint8_t> status;
    try {
        switch (featureId) {
        case HIDPP20::IBatteryVoltage::ID:
            // This decode takes single bytes, so the length must be checked before indexing. The
            // other decoders get the whole vector, and a std::runtime_error from them is caught
            // below.
            if (params.size() < 3)
                return std::nullopt;
            status = apply(HIDPP20::IBatteryVoltage::decode(params[0], params[1], params[2]), record);
            break;
        case HIDPP20::IUnifiedBattery::ID:
            status = apply(HIDPP20::IUnifiedBattery::decode(params), record);
            // apply() wrote no voltage and the fresh record holds 0. With a last voltage of 3900
            // and a new charge of 50, the record becomes level 50, voltage 3900.
            record.Voltage = last.Voltage;
            break;
        case HIDPP20::IBatteryLevelStatus::ID:
            status = apply(HIDPP20::IBatteryLevelStatus::decode(params), record);
            record.Voltage = last.Voltage;
            break;
        case HIDPP20::IADCMeasurement::ID:
            status = apply(HIDPP20::IADCMeasurement::decode(params), record);
            break;
        default:
            return std::nullopt;
        }
    }
    catch (const std::runtime_error &) {
        return std::nullopt; // too short
    }
    // Of the four, only the ADC measurement can leave this empty, when it is not present.
    if (!status)
        return std::nullopt;
    setChargeStatus(record, *status);
    return record;
}

} // namespace TavloNative::BatteryState

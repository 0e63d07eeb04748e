// The managed enumerations and the C interface's constants are two
// spellings of the same values: every numeric TAVLO_ constant of tavlo.h
// (copied beside this assembly) has its managed twin with the same value,
// and every managed one its C twin.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text.RegularExpressions;
using Xunit;

namespace TavloNative.Tests
{
    public class CInterfaceValuesTests
    {
        // Managed enumeration and the prefix of its C constants.
        private static readonly (Type Type, string Prefix)[] Enumerations =
        {
            (typeof(DeviceTypeFlags), "TAVLO_DEVICE_TYPE_"),
            (typeof(ConnectionTypeFlags), "TAVLO_CONNECTION_TYPE_"),
            (typeof(FirmwareTypeFlags), "TAVLO_FIRMWARE_TYPE_"),
            (typeof(ChargeStatusFlags), "TAVLO_CHARGE_STATUS_"),
            (typeof(ChargeSpeedStatusFlags), "TAVLO_CHARGE_SPEED_STATUS_"),
            (typeof(DeviceChangedCallbackType), "TAVLO_"),
            // Already in the Windows spelling: CP_DEBUG_PROCESS.
            (typeof(CreateProcessFlags), "TAVLO_"),
            (typeof(PairingStepKind), "TAVLO_PAIRING_"),
            (typeof(PasskeyEntry), "TAVLO_PASSKEY_"),
            (typeof(PairingFailure), "TAVLO_PAIRING_FAILURE_"),
        };

        // RemoteControl -> REMOTE_CONTROL, RFCompanionMCU -> RF_COMPANION_MCU,
        // ModelName1 -> MODEL_NAME_1.
        private static string CName(string managed)
        {
            string s = Regex.Replace(managed, "([A-Z]+)([A-Z][a-z])", "$1_$2");
            s = Regex.Replace(s, "([a-z0-9])([A-Z])", "$1_$2");
            s = Regex.Replace(s, "([A-Za-z])([0-9])", "$1_$2");
            return s.ToUpperInvariant();
        }

        // Every numeric constant of the header: enumerators "NAME = value"
        // and "#define NAME value".
        private static Dictionary<string, ulong> HeaderConstants()
        {
            string header = File.ReadAllText(Path.Combine(AppContext.BaseDirectory, "tavlo.h"));
            header = Regex.Replace(header, @"/\*.*?\*/", " ", RegexOptions.Singleline);
            Dictionary<string, ulong> constants = new Dictionary<string, ulong>();
            foreach (Match m in Regex.Matches(
                         header, @"(?:^\s*#define\s+|^\s*)(TAVLO_[A-Z0-9_]+)\s*(?:=\s*)?(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?\s*,?\s*$",
                         RegexOptions.Multiline))
            {
                string text = m.Groups[2].Value;
                ulong value = text.StartsWith("0x", StringComparison.OrdinalIgnoreCase)
                                  ? ulong.Parse(text.Substring(2), NumberStyles.HexNumber, CultureInfo.InvariantCulture)
                                  : ulong.Parse(text, CultureInfo.InvariantCulture);
                constants.Add(m.Groups[1].Value, value);
            }
            return constants;
        }

        // The managed side: the public enumerations, and the constants the
        // assembly keeps for the C interface's own values (error kinds,
        // property fields, handle bits).
        private static Dictionary<string, ulong> ManagedConstants()
        {
            Dictionary<string, ulong> constants = new Dictionary<string, ulong>();
            foreach ((Type type, string prefix) in Enumerations)
                foreach (object value in Enum.GetValues(type))
                    constants.Add(prefix + CName(Enum.GetName(type, value)!),
                                  Convert.ToUInt64(value, CultureInfo.InvariantCulture));

            Type native = typeof(HIDPPWrapper).Assembly.GetType("TavloNative.NativeMethods", true)!;
            foreach (FieldInfo field in native.GetFields(BindingFlags.Static | BindingFlags.NonPublic)
                         .Where(f => f.IsLiteral && f.FieldType != typeof(string)))
            {
                string name = field.Name == "OK" ? "OK" : CName(field.Name);
                constants.Add("TAVLO_" + name, Convert.ToUInt64(field.GetRawConstantValue(), CultureInfo.InvariantCulture));
            }
            return constants;
        }

        [Fact]
        public void EveryConstantHasItsTwinWithTheSameValue()
        {
            Dictionary<string, ulong> header = HeaderConstants();
            Dictionary<string, ulong> managed = ManagedConstants();
            Assert.Contains("TAVLO_DEVICE_TYPE_MOUSE", (IDictionary<string, ulong>)header);
            Assert.Contains("TAVLO_CP_CREATE_IGNORE_SYSTEM_DEFAULT", (IDictionary<string, ulong>)header);

            Assert.Empty(header.Keys.Except(managed.Keys).Select(k => k + " has no managed twin"));
            Assert.Empty(managed.Keys.Except(header.Keys).Select(k => k + " is not in tavlo.h"));
            Assert.Empty(header.Where(c => managed[c.Key] != c.Value)
                             .Select(c => string.Format("{0}: tavlo.h {1}, managed {2}", c.Key, c.Value, managed[c.Key])));
        }

        // FailureKind holds tavlo_error_kind's values: each is the constant
        // of its name (None is TAVLO_OK), which the test above matches to
        // tavlo.h, and every error constant has its kind.
        [Fact]
        public void FailureKindsAreTheErrorKinds()
        {
            Dictionary<string, ulong> header = HeaderConstants();
            Dictionary<string, ulong> kinds = new Dictionary<string, ulong>();
            foreach (FailureKind kind in Enum.GetValues(typeof(FailureKind)))
                kinds.Add(kind == FailureKind.None ? "TAVLO_OK" : "TAVLO_ERROR_" + CName(kind.ToString()), (ulong)kind);
            Assert.Equal(header.Where(c => c.Key == "TAVLO_OK" || c.Key.StartsWith("TAVLO_ERROR_", StringComparison.Ordinal))
                             .OrderBy(c => c.Value),
                         kinds.OrderBy(c => c.Value));
        }

        [Theory]
        [InlineData("RemoteControl", "REMOTE_CONTROL")]
        [InlineData("RFCompanionMCU", "RF_COMPANION_MCU")]
        [InlineData("RGBCustomEffect", "RGB_CUSTOM_EFFECT")]
        [InlineData("BTLE", "BTLE")]
        [InlineData("PropertyModelName1", "PROPERTY_MODEL_NAME_1")]
        [InlineData("CP_DEBUG_PROCESS", "CP_DEBUG_PROCESS")]
        public void ManagedNamesMapToCNames(string managed, string c)
        {
            Assert.Equal(c, CName(managed));
        }
    }
}

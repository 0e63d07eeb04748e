// The part of xunit's API that the tests of ../tests use, with xunit's
// meaning, for the Mono build only.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Linq;

namespace Xunit
{
    [AttributeUsage(AttributeTargets.Method)]
    public class FactAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TheoryAttribute : FactAttribute
    {
    }

    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class InlineDataAttribute : Attribute
    {
        public InlineDataAttribute(params object?[] data)
        {
            Data = data;
        }

        public object?[] Data { get; }
    }

    // Tests run one at a time here in any case.
    [AttributeUsage(AttributeTargets.Assembly)]
    public sealed class CollectionBehaviorAttribute : Attribute
    {
        public bool DisableTestParallelization { get; set; }
    }

    public sealed class AssertFailure : Exception
    {
        public AssertFailure(string message) : base(message)
        {
        }
    }

    public static class Assert
    {
        private static string Show(object? value)
        {
            if (value == null)
                return "null";
            if (value is IEnumerable list && !(value is string))
                return "[" + string.Join(", ", list.Cast<object?>().Select(Show)) + "]";
            return value.ToString() ?? "";
        }

        private static void Fail(string message)
        {
            throw new AssertFailure(message);
        }

        // Collections compare item by item, as in xunit.
        private static bool Same<T>(T expected, T actual)
        {
            if (expected is IEnumerable e && actual is IEnumerable a && !(expected is string))
                return e.Cast<object?>().SequenceEqual(a.Cast<object?>());
            return EqualityComparer<T>.Default.Equals(expected, actual);
        }

        public static void Equal<T>(T expected, T actual)
        {
            if (!Same(expected, actual))
                Fail("expected " + Show(expected) + ", got " + Show(actual));
        }

        public static void Equal<T>(IEnumerable<T>? expected, IEnumerable<T>? actual)
        {
            if (expected == null || actual == null ? expected != actual : !expected.SequenceEqual(actual))
                Fail("expected " + Show(expected) + ", got " + Show(actual));
        }

        public static void NotEqual<T>(T expected, T actual)
        {
            if (Same(expected, actual))
                Fail("expected anything but " + Show(expected));
        }

        public static void True(bool condition, string? message = null)
        {
            if (!condition)
                Fail(message ?? "expected true");
        }

        public static void False(bool condition, string? message = null)
        {
            if (condition)
                Fail(message ?? "expected false");
        }

        public static void Null(object? value)
        {
            if (value != null)
                Fail("expected null, got " + Show(value));
        }

        public static void StartsWith(string expected, string? actual)
        {
            if (actual == null || !actual.StartsWith(expected, StringComparison.Ordinal))
                Fail("expected a text starting with " + Show(expected) + ", got " + Show(actual));
        }

        public static void EndsWith(string expected, string? actual)
        {
            if (actual == null || !actual.EndsWith(expected, StringComparison.Ordinal))
                Fail("expected a text ending with " + Show(expected) + ", got " + Show(actual));
        }

        public static void Empty(IEnumerable collection)
        {
            if (collection.Cast<object?>().Any())
                Fail("expected nothing, got " + Show(collection));
        }

        public static void All<T>(IEnumerable<T> collection, Action<T> check)
        {
            foreach (T item in collection)
                check(item);
        }

        public static void Contains<TKey, TValue>(TKey expected, IDictionary<TKey, TValue> collection)
        {
            if (!collection.ContainsKey(expected))
                Fail("no key " + Show(expected));
        }

        public static T IsAssignableFrom<T>(object? value)
        {
            if (!(value is T typed))
                Fail("expected a " + typeof(T).Name + ", got " + Show(value));
            return (T)value!;
        }

        public static T Throws<T>(Action action) where T : Exception
        {
            try
            {
                action();
            }
            catch (Exception e)
            {
                if (e.GetType() == typeof(T))
                    return (T)e;
                Fail("expected " + typeof(T).Name + ", got " + e.GetType().Name + ": " + e.Message);
            }
            Fail("expected " + typeof(T).Name + ", nothing was thrown");
            return null!;
        }
    }
}

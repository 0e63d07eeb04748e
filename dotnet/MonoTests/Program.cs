// Runs every [Fact] and every [InlineData] case of a [Theory] in this
// assembly, each on a new instance of its class, as xunit does. Prints one
// line per test and closes with "N passed, N failed"; the exit code is 1
// when any test failed.
using System;
using System.Linq;
using System.Reflection;
using Xunit;

internal static class Program
{
    private static int Main()
    {
        int passed = 0;
        int failed = 0;
        var tests = from type in typeof(Program).Assembly.GetTypes()
                    where type.IsPublic && !type.IsAbstract
                    from method in type.GetMethods(BindingFlags.Public | BindingFlags.Instance)
                    where method.IsDefined(typeof(FactAttribute), true)
                    orderby type.FullName, method.Name
                    select method;
        foreach (MethodInfo method in tests)
        {
            object?[][] cases = method.IsDefined(typeof(TheoryAttribute), false)
                                    ? method.GetCustomAttributes<InlineDataAttribute>().Select(d => d.Data).ToArray()
                                    : new[] { new object?[0] };
            foreach (object?[] arguments in cases)
            {
                string name = method.DeclaringType!.Name + "." + method.Name +
                              (arguments.Length > 0 ? "(" + string.Join(", ", arguments) + ")" : "");
                try
                {
                    method.Invoke(Activator.CreateInstance(method.DeclaringType), arguments);
                    ++passed;
                    Console.WriteLine("PASS " + name);
                }
                catch (TargetInvocationException e)
                {
                    ++failed;
                    Console.WriteLine("FAIL " + name + ": " + e.InnerException);
                }
            }
        }
        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}

// A sample assembly with one class visible to COM, as the IDE's .NET parts.
using System.Reflection;
using System.Runtime.InteropServices;

[assembly: AssemblyVersion("22.0.0.0")]
[assembly: ComVisible(true)]

namespace FernlightSample {
[Guid("3c9d1f5e-8a2b-4e6f-9d10-5b7c2a4e8f31")]
public class Sample {
  public int Ping() { return 1; }
}
}

// A package of the sample: a library with no code beyond its entry point, made only to
// carry its DESCRIPTION resource. Greening reads the resource; nothing loads the file.
int __stdcall DllMainCRTStartup(void* module, unsigned long reason, void* reserved) {
  (void)module; (void)reason; (void)reserved;
  return 1;
}

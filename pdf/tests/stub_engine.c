/* An engine library that offers a single export: binding must refuse it. */
__attribute__((visibility("default"))) void FPDF_InitLibrary(void) {}

// Linked into every test executable: the engine and the vector-PDF module
// built in this tree, found after what lies beside the executable. These
// replace the libraries' own definitions, which name nothing.
extern "C" const char* qm_engine_build_fallback() { return QM_ENGINE_BUILD_FALLBACK; }
extern "C" const char* qm_vector_pdf_module_build_fallback() { return QM_VECTOR_PDF_MODULE_BUILD_FALLBACK; }

// Registration of the package's native entry points.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" SEXP lq_fourth_corner(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// R checks the argument count of .Call against the 6, and the null entry ends the table.
static const R_CallMethodDef callMethods[] = {
    {"lq_fourth_corner", reinterpret_cast<DL_FUNC>(&lq_fourth_corner), 6},
    {nullptr, nullptr, 0}};

extern "C" void R_init_lindqvar(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, callMethods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  // Forced symbols make .Call take the registered object, not a name string.
  R_forceSymbols(dll, TRUE);
}

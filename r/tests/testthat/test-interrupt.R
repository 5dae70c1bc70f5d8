# An interrupt stops a long run at once, leaves no thread behind, and the next run works.

threads_now <- function() {
  status <- readLines("/proc/self/status")
  as.integer(sub("^Threads:\\s*", "", grep("^Threads:", status, value = TRUE)))
}

test_that("an interrupt stops a run that would take minutes", {
  # (2e7 permutations of these tables take some minutes on 15 cores.)
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/status"))
  t <- mixed_tables()
  before <- threads_now()
  # SIGINT, as Ctrl-C sends it, from a shell in the background half a second from now.
  system(sprintf("(sleep 0.5; kill -INT %d) &", Sys.getpid()))
  outcome <- tryCatch(
    fourth_corner(t$community, t$traits, t$habitat, permutations = 2e7),
    interrupt = function(condition) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_identical(threads_now(), before)
  fc <- fourth_corner(t$community, t$traits, t$habitat, permutations = 19, threads = 2)
  expect_s3_class(fc, "fourth_corner")
})

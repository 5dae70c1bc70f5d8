# Shared by the tests: a small mixed data set, writing tables for the command, running it.

# 14 species at 9 sites: abundances; two quantitative traits and a categorical one; a
# quantitative and a categorical habitat variable. Names are out of order on purpose.
mixed_tables <- function() {
  set.seed(7)
  species <- paste0("sp", c(3, 11, 1, 7, 5, 13, 2, 9, 4, 14, 6, 12, 8, 10))
  sites <- paste0("site", c(4, 1, 9, 2, 7, 5, 3, 8, 6))
  community <- matrix(rpois(9 * 14, 1.2), 9, 14, dimnames = list(sites, species))
  # Every species at some site, every site with some species.
  every <- cbind((seq_len(14) - 1L) %% 9L + 1L, seq_len(14))
  community[every] <- pmax(community[every], 1)
  traits <- data.frame(size = round(rnorm(14, 10, 3), 3), mass = rexp(14),
                       diet = rep(c("seeds", "insects", "leaves"), length.out = 14),
                       row.names = species, stringsAsFactors = FALSE)
  habitat <- data.frame(moisture = c(0.1, 0.35, 0.2, 0.9, 0.55, 0.6, 0.75, 0.05, 0.4),
                        soil = factor(c("sand", "clay", "sand", "peat", "clay", "peat",
                                        "sand", "clay", "peat")),
                        row.names = sites)
  list(community = community, traits = traits, habitat = habitat)
}

# The command, when the build gave its path; tests that need it are skipped without it,
# except under `make test`, which requires them (LINDQVAR_R_REQUIRE_COMMAND=1).
command_path <- function() {
  path <- Sys.getenv("LINDQVAR_MAX")
  if (!nzchar(path) || !file.exists(path)) {
    if (Sys.getenv("LINDQVAR_R_REQUIRE_COMMAND") == "1")
      stop("LINDQVAR_MAX does not name the lindqvar-max program: ", path)
    testthat::skip("lindqvar-max not given (LINDQVAR_MAX)")
  }
  normalizePath(path)
}

# A table as the command reads it: names in the first column, numbers as %.17g, which
# reads back as the very same double.
write_labelled <- function(x, path) {
  rows <- rownames(x)   # before as.data.frame(), which would make them unique
  x <- as.data.frame(x, stringsAsFactors = FALSE, optional = TRUE)
  columns <- lapply(x, function(v) {
    if (is.factor(v)) v <- as.character(v)
    if (is.double(v)) ifelse(is.na(v), "NA", sprintf("%.17g", v)) else
      ifelse(is.na(v), "NA", as.character(v))
  })
  lines <- c(paste(c("", names(x)), collapse = ","),
             do.call(paste, c(list(rows), columns, sep = ",")))
  writeLines(lines, path)
}

# Runs the command on the tables, written as files named community, traits and habitat in a
# fresh folder (so that its messages name them as the package does). The CSV's fields come
# back as texts; `error` is the message of a failed run, without the program's prefix.
run_command <- function(tables, args = character()) {
  dir <- tempfile("lqcmd")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (name in c("community", "traits", "habitat"))
    write_labelled(tables[[name]], file.path(dir, name))
  old <- setwd(dir)
  on.exit(setwd(old), add = TRUE, after = FALSE)
  out <- suppressWarnings(system2(command_path(),
    c(args, "--output", "results.txt", "--csv", "cells.csv", "community", "traits",
      "habitat"), stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) {
    line <- grep(": error: ", out, value = TRUE)[1L]
    return(list(error = sub("^[^:]*: error: ", "", line), output = out))
  }
  list(csv = utils::read.csv("cells.csv", colClasses = "character", na.strings = character(),
                             check.names = FALSE),
       output = out)
}

# The sample tables that come with the package (from the project's examples).
sample_files <- function() {
  dir <- system.file("extdata", package = "lindqvar")
  files <- file.path(dir, c(community = "community.csv", traits = "traits.csv",
                            habitat = "habitat.csv"))
  names(files) <- c("community", "traits", "habitat")
  if (!all(file.exists(files))) testthat::skip("no sample tables in this build")
  as.list(files)
}

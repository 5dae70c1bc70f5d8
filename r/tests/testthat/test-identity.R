# The package's numbers are the command's, to the last bit, on the same tables.

# R's doubles against the command's %.17g fields. %.17g names every double uniquely, so
# comparing the texts compares the bits; the numbers are compared as well, read back by R.
expect_same_rows <- function(fc, csv) {
  rows <- as.data.frame(fc)
  expect_identical(names(rows), names(csv))
  for (column in names(rows)) {
    mine <- rows[[column]]
    if (is.character(mine)) {
      expect_identical(mine, csv[[column]], label = column)
    } else {
      expect_type(mine, "double")
      texts <- ifelse(is.na(mine), "", sprintf("%.17g", mine))
      expect_identical(texts, csv[[column]], label = column)
      theirs <- suppressWarnings(as.numeric(csv[[column]]))
      expect_identical(mine, ifelse(csv[[column]] == "", NA_real_, theirs), label = column)
    }
  }
}

test_that("every setting gives the command's rows, bit for bit", {
  tables <- mixed_tables()
  cases <- list(
    list(r = list(), cli = character()),
    list(r = list(model = 2), cli = c("--model", "2")),
    list(r = list(model = "4", adjust = "none"), cli = c("--model", "4", "--adjust", "none")),
    list(r = list(tail = "observed", adjust = "bh"),
         cli = c("--tail", "observed", "--adjust", "bh")),
    list(r = list(adjust = "bonferroni", model = "1"),
         cli = c("--adjust", "bonferroni", "--model", "1")),
    list(r = list(model = 3), cli = c("--model", "3")))
  for (case in cases) {
    fc <- do.call(fourth_corner, c(tables, list(permutations = 199, threads = 3), case$r))
    run <- run_command(tables, c("--permutations", "199", case$cli))
    expect_null(run$error)
    expect_same_rows(fc, run$csv)
  }
})

test_that("the sample tables give the command's rows, bit for bit", {
  files <- sample_files()
  read <- function(f) utils::read.csv(f, row.names = 1, check.names = FALSE)
  tables <- lapply(files, read)
  fc <- fourth_corner(tables$community, tables$traits, tables$habitat, permutations = 99)
  dir <- tempfile("lqsample")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  out <- system2(command_path(), c("--permutations", "99", "--output",
                                   file.path(dir, "results.txt"), "--csv",
                                   file.path(dir, "cells.csv"), unname(unlist(files))),
                 stdout = TRUE, stderr = TRUE)
  csv <- utils::read.csv(file.path(dir, "cells.csv"), colClasses = "character",
                         na.strings = character(), check.names = FALSE)
  expect_same_rows(fc, csv)
})

test_that("neither the order of the rows, the orientation of the community nor the threads change a bit", {
  tables <- mixed_tables()
  first <- fourth_corner(tables$community, tables$traits, tables$habitat, permutations = 99,
                         threads = 1)
  shuffled <- fourth_corner(t(tables$community[9:1, ]), tables$traits[14:1, ],
                            tables$habitat[c(5:9, 1:4), ], permutations = 99, threads = 4)
  expect_identical(as.data.frame(shuffled), as.data.frame(first))
})

test_that("factor, character and logical columns are categorical even when they hold numbers", {
  tables <- mixed_tables()
  codes <- c(1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2)
  as_number <- tables
  as_number$traits$guild <- codes
  as_factor <- tables
  as_factor$traits$guild <- factor(codes)
  as_text <- tables
  as_text$traits$guild <- as.character(codes)
  counted <- function(t) fourth_corner(t$community, t$traits, t$habitat, permutations = 9)
  guild <- function(fc) unique(fc$cells$trait_level[fc$cells$trait == "guild"])
  expect_identical(guild(counted(as_number)), "")
  expect_setequal(guild(counted(as_factor)), c("1", "2", "3"))
  expect_setequal(guild(counted(as_text)), c("1", "2", "3"))
  as_logical <- tables
  as_logical$habitat$wet <- tables$habitat$moisture > 0.5
  fc <- counted(as_logical)
  expect_setequal(unique(fc$cells$habitat_level[fc$cells$habitat == "wet"]),
                  c("TRUE", "FALSE"))
})

test_that("a logical community counts TRUE as a presence of 1", {
  tables <- mixed_tables()
  present <- tables$community > 0
  as_logical <- fourth_corner(present, tables$traits, tables$habitat, permutations = 49)
  as_numbers <- fourth_corner(present * 1, tables$traits, tables$habitat, permutations = 49)
  expect_identical(as.data.frame(as_logical), as.data.frame(as_numbers))
  expect_identical(as_logical$total_abundance, sum(present) * 1)
})

test_that("names and levels outside ASCII come back as they went in", {
  tables <- mixed_tables()
  names(tables$traits)[1] <- "größe"
  tables$habitat$soil <- factor(tables$habitat$soil, labels = c("argile", "tourbe", "sablé"))
  fc <- fourth_corner(tables$community, tables$traits, tables$habitat, permutations = 9)
  expect_true("größe" %in% fc$cells$trait)
  expect_setequal(unique(fc$cells$habitat_level[fc$cells$habitat == "soil"]),
                  c("argile", "tourbe", "sablé"))
})

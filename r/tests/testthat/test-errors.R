# Every argument error is an R error of class lindqvar_error that says what is wrong; the
# engine's errors come with the engine's message.

test_that("bad settings are refused before anything runs", {
  t <- mixed_tables()
  cases <- list(
    list(list(permutations = 0), "`permutations` must be one whole number from 1"),
    list(list(permutations = -5), "`permutations`.*not -5"),
    list(list(permutations = 2.5), "`permutations`.*not 2.5"),
    list(list(permutations = "99"), "`permutations`.*not \"99\""),
    list(list(permutations = NA), "`permutations`"),
    list(list(permutations = Inf), "`permutations`"),
    list(list(permutations = c(9, 99)), "`permutations`.*length 2"),
    list(list(model = "5"), "`model` must be \"max\" or one model 1, 2, 3 or 4, not \"5\""),
    list(list(model = 0), "`model`.*not 0"),
    list(list(model = "MAX"), "`model`"),
    list(list(model = c(2, 4)), "`model`"),
    list(list(tail = "both"), "`tail` must be one of \"two\", \"observed\", not \"both\""),
    list(list(tail = NA_character_), "`tail`"),
    list(list(adjust = "fdr"), "`adjust` must be one of \"holm\", \"bonferroni\", \"bh\", \"none\""),
    list(list(adjust = NULL), "`adjust`.*NULL"),
    list(list(threads = 0), "`threads` must be one whole number from 1"),
    list(list(threads = 1.5), "`threads`"),
    list(list(threads = 257), "`threads` must be one whole number from 1 to 256, not 257"),
    list(list(threads = "all"), "`threads`"))
  for (case in cases) {
    expect_error(do.call(fourth_corner, c(t, case[[1]])), case[[2]],
                 class = "lindqvar_error", label = deparse(case[[1]]))
  }
})

test_that("tables that R cannot hand over are refused with what to do", {
  t <- mixed_tables()
  no_dimnames <- unname(t$community)
  automatic <- t$traits
  rownames(automatic) <- NULL
  no_columns <- t$community
  colnames(no_columns) <- NULL
  infinite <- t$traits
  infinite$size[4] <- Inf
  dated <- t$habitat
  dated$when <- as.Date("2024-05-01") + seq_len(nrow(dated))
  cases <- list(
    list(list(community = as.list(t$community)), "`community` must be a data frame or a matrix"),
    list(list(traits = t$traits$size), "`traits` must be a data frame or a matrix"),
    list(list(community = no_dimnames), "`community` has no row names"),
    list(list(traits = automatic), "`traits` has no row names.*row.names = 1"),
    list(list(community = no_columns), "`community` has no column names"),
    list(list(traits = infinite), "traits, row \"sp7\", column \"size\": Inf is not a finite number"),
    list(list(habitat = dated), "habitat, column \"when\": Date values; use numbers"))
  for (case in cases) {
    args <- t
    args[names(case[[1]])] <- case[[1]]
    expect_error(do.call(fourth_corner, c(args, list(permutations = 9))), case[[2]],
                 class = "lindqvar_error", label = case[[2]])
  }
})

test_that("the engine's errors reach R with the message the command gives", {
  t <- mixed_tables()
  missing_trait <- t
  missing_trait$traits$mass[3] <- NA
  missing_habitat <- t
  missing_habitat$habitat$soil[2] <- NA
  unknown_species <- t
  colnames(unknown_species$community)[5] <- "sp99"
  duplicate_site <- t
  duplicate_site$habitat <- as.matrix(t$habitat)
  rownames(duplicate_site$habitat)[2] <- rownames(duplicate_site$habitat)[1]
  negative <- t
  negative$community[2, 3] <- -1
  cases <- list(missing_trait = missing_trait, missing_habitat = missing_habitat,
                unknown_species = unknown_species, duplicate_site = duplicate_site,
                negative = negative)
  for (name in names(cases)) {
    tables <- cases[[name]]
    command <- run_command(tables, c("--permutations", "9"))$error
    expect_false(is.null(command), label = paste(name, "fails in the command"))
    # The command also names the line of the file a row is on; R's tables have no lines.
    command <- gsub(" \\(line [0-9]+\\)", "", command)
    expect_error(fourth_corner(tables$community, tables$traits, tables$habitat,
                               permutations = 9),
                 command, fixed = TRUE, class = "lindqvar_error", label = name)
  }
})

test_that("names that read.csv() rewrote in the community's header come with a hint", {
  t <- mixed_tables()
  rownames(t$traits) <- sub("sp", "sp ", rownames(t$traits))            # "sp 3"
  colnames(t$community) <- make.names(sub("sp", "sp ", colnames(t$community)))  # "sp.3"
  expect_error(fourth_corner(t$community, t$traits, t$habitat, permutations = 9),
               "sp\\.3.*unless check.names = FALSE\\)$", class = "lindqvar_error")
})

test_that("a LINDQVAR_THREADS the engine cannot take is an R warning, and the run goes on", {
  t <- mixed_tables()
  old <- Sys.getenv("LINDQVAR_THREADS", unset = NA)
  on.exit(if (is.na(old)) Sys.unsetenv("LINDQVAR_THREADS")
          else Sys.setenv(LINDQVAR_THREADS = old))
  Sys.setenv(LINDQVAR_THREADS = "1")
  expect_warning(one <- fourth_corner(t$community, t$traits, t$habitat, permutations = 19), NA)
  for (bad in c("abc", "0", "257")) {
    Sys.setenv(LINDQVAR_THREADS = bad)
    expect_warning(fc <- fourth_corner(t$community, t$traits, t$habitat, permutations = 19),
                   paste0('LINDQVAR_THREADS="', bad, '" is not a number from 1 to 256'),
                   fixed = TRUE)
    expect_identical(as.data.frame(fc), as.data.frame(one))
    # A count given to the call leaves the setting unread.
    expect_warning(fourth_corner(t$community, t$traits, t$habitat, permutations = 19,
                                 threads = 2), NA)
  }
})

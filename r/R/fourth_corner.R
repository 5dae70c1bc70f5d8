# Fourth-corner analysis of three labelled tables: the R face of the engine's table analysis.
# The tables are converted here, matched and analysed by the engine exactly as the command
# does it with files, and its rows come back as data frames.
fourth_corner <- function(community, traits, habitat, permutations = 9999,
                          model = "max", tail = "two", adjust = "holm",
                          threads = NULL) {
  settings <- list(
    permutations = check_count(permutations, "permutations"),
    model = check_model(model),
    tail = check_choice(tail, "tail", c("two", "observed")),
    adjust = check_choice(adjust, "adjust", c("holm", "bonferroni", "bh", "none")),
    threads = if (is.null(threads)) 0L
              else as.integer(check_count(threads, "threads", most = most_threads)),
    # A progress line for runs of more than a second, at the console only.
    progress = interactive()
  )
  tables <- list(community = community_table(community),
                 traits = labelled_table(traits, "traits"),
                 habitat = labelled_table(habitat, "habitat"))
  raw <- tryCatch(
    .Call(lq_fourth_corner, tables$community, tables$traits, tables$habitat,
          categorical_columns(tables$traits), categorical_columns(tables$habitat), settings),
    error = function(e) stop(lindqvar_error(paste0(conditionMessage(e),
                                                   name_hint(tables)))))
  new_fourth_corner(raw, settings, match.call())
}

# read.csv() turns "Abax sp92" into "Abax.sp92" in the header (but not in the row names)
# unless check.names = FALSE: when that explains names that do not match, say so.
name_hint <- function(tables) {
  species_and_sites <- c(tables$traits$rows, tables$habitat$rows)
  header <- tables$community$columns
  unmatched <- setdiff(header, species_and_sites)
  if (length(unmatched) && any(unmatched %in% make.names(species_and_sites)))
    " (read.csv() changes such names in the header unless check.names = FALSE)"
  else ""
}

# Every error of the package has this class, so a script can catch exactly these.
lindqvar_error <- function(message) {
  structure(class = c("lindqvar_error", "error", "condition"),
            list(message = message, call = NULL))
}

fail <- function(...) stop(lindqvar_error(paste0(...)))

# The most workers the engine takes, as for LINDQVAR_THREADS: lq::kMostWorkers of
# stats/parallel_engine.h (each has its own scratch, so a mistyped count must not exhaust the
# memory). Keep the two equal.
most_threads <- 256

# A whole number from 1 to `most`, as a double (permutations go past 2^31).
check_count <- function(x, name, most = 2^53) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || !is.finite(x) || x != trunc(x) ||
      x < 1 || x > most)
    fail("`", name, "` must be one whole number from 1 to ", format(most, big.mark = ""),
         ", not ", describe(x))
  as.double(x)
}

check_choice <- function(x, name, choices) {
  if (!is.character(x) || length(x) != 1L || is.na(x) || !(x %in% choices))
    fail("`", name, "` must be one of ", paste0("\"", choices, "\"", collapse = ", "),
         ", not ", describe(x))
  x
}

# "max" or one model, 1 to 4, as a number or a text.
check_model <- function(x) {
  if (is.numeric(x) && length(x) == 1L && !is.na(x) && x %in% 1:4) return(as.character(x))
  if (is.character(x) && length(x) == 1L && x %in% c("max", "1", "2", "3", "4")) return(x)
  fail("`model` must be \"max\" or one model 1, 2, 3 or 4, not ", describe(x))
}

describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (length(x) != 1L) return(paste0("a ", class(x)[1L], " of length ", length(x)))
  if (is.character(x)) return(paste0("\"", x, "\""))
  paste(format(x), collapse = " ")
}

# The labelled table the engine reads, from a data frame or a matrix with row names: one
# character vector per column, numbers written so that they read back unchanged.
labelled_table <- function(x, name) {
  if (!is.data.frame(x) && !is.matrix(x))
    fail("`", name, "` must be a data frame or a matrix with row and column names, not ",
         class(x)[1L])
  rows <- rownames(x)
  if (is.null(rows) || (is.data.frame(x) && .row_names_info(x) < 0L && nrow(x) > 0L))
    fail("`", name, "` has no row names: give the ", if (name == "habitat") "site"
         else "species or site", " names as row names ",
         "(read.csv(file, row.names = 1) reads them from the first column)")
  columns <- colnames(x)
  if (is.null(columns)) fail("`", name, "` has no column names")
  if (is.matrix(x)) x <- as.data.frame(x, stringsAsFactors = FALSE, optional = TRUE)
  list(file = name, rows = enc2utf8(rows), columns = enc2utf8(columns),
       cells = lapply(seq_along(columns), function(j) column_texts(x[[j]], name, columns[j],
                                                                   rows)))
}

# A column as texts, and whether R's type makes it categorical.
column_texts <- function(v, name, column, rows) {
  if (is.factor(v)) v <- as.character(v)
  if (is.numeric(v)) {
    bad <- !is.na(v) & !is.finite(v)
    if (any(bad))
      fail(name, ", row \"", rows[which(bad)[1L]], "\", column \"", column, "\": ",
           format(v[which(bad)[1L]]), " is not a finite number")
    texts <- if (is.integer(v)) as.character(v) else sprintf("%.17g", v)
  } else if (is.character(v) || is.logical(v)) {
    texts <- enc2utf8(as.character(v))
  } else {
    fail(name, ", column \"", column, "\": ", class(v)[1L],
         " values; use numbers, factors, characters or logicals")
  }
  texts[is.na(v)] <- "NA"
  structure(texts, categorical = !is.numeric(v))
}

# COMMUNITY: numbers (presences or abundances); TRUE/FALSE count as 1/0.
community_table <- function(x) {
  if (is.matrix(x) && is.logical(x)) storage.mode(x) <- "integer"
  if (is.data.frame(x))
    x[] <- lapply(x, function(v) if (is.logical(v)) as.integer(v) else v)
  labelled_table(x, "community")
}

# The columns the engine must take as categorical whatever their texts look like.
categorical_columns <- function(table)
  table$columns[vapply(table$cells, function(v) attr(v, "categorical"), logical(1))]

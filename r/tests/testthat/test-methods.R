# print, summary, as.data.frame and plot on a result made by hand, so that what they show
# can be checked against what it must be.

# Two habitat variables (moisture; soil with levels sand, clay) against two traits (size;
# diet with levels seeds, leaves): r cells, count cells, an F, G and Chi2, and S.
hand_made <- function(model = "max") {
  row <- function(h, hl, t, tl, s, o, p, padj, cell, direction)
    list(h, hl, t, tl, s, o, p, padj, cell, direction)
  rows <- list(
    row("moisture", "", "size", "", "r", 0.61, 0.001, 0.004, TRUE, 1L),
    row("moisture", "", "diet", "seeds", "r", -0.42, 0.002, 0.006, TRUE, -1L),
    row("moisture", "", "diet", "leaves", "r", 0.05, 0.6, 1, TRUE, 1L),
    row("moisture", "", "diet", "", "F", 7.5, 0.004, NA, FALSE, 0L),
    row("soil", "sand", "size", "", "r", 0.2, 0.03, 0.09, TRUE, 1L),
    row("soil", "clay", "size", "", "r", -0.2, 0.03, 0.09, TRUE, -1L),
    row("soil", "", "size", "", "F", 2.1, 0.2, NA, FALSE, 0L),
    row("soil", "sand", "diet", "seeds", "count", 12, 0.01, 0.04, TRUE, 1L),
    row("soil", "sand", "diet", "leaves", "count", 3, 0.01, 0.04, TRUE, -1L),
    row("soil", "clay", "diet", "seeds", "count", 4, 0.5, 1, TRUE, 0L),
    row("soil", "clay", "diet", "leaves", "count", 9, 0.02, 0.05, TRUE, 0L),
    row("soil", "", "diet", "", "G", 9.9, 0.01, NA, FALSE, 0L),
    row("soil", "", "diet", "", "Chi2", 9.1, 0.01, NA, FALSE, 0L),
    row("", "", "", "", "S", 0.8, 0.003, NA, FALSE, 0L))
  column <- function(k) unlist(lapply(rows, `[[`, k))
  p <- column(7)
  raw <- list(rows = list(habitat = column(1), habitat_level = column(2), trait = column(3),
                          trait_level = column(4), statistic = column(5),
                          observed = column(6), p_model2 = p / 2, p_model4 = p, p_max = p,
                          p_adjusted = column(8), is_cell = column(9),
                          direction = column(10)),
              species = 20, sites = 8, presences = 60, total_abundance = 75)
  settings <- list(permutations = 999, model = model, tail = "two", adjust = "holm",
                   threads = 0L)
  lindqvar:::new_fourth_corner(raw, settings, quote(fourth_corner()))
}

test_that("the result splits the rows into cells, pairs and S with the CSV's columns", {
  fc <- hand_made()
  csv <- c("habitat", "habitat_level", "trait", "trait_level", "statistic", "observed")
  expect_identical(names(fc$cells), c(csv, "p_model2", "p_model4", "p_max", "p_adjusted"))
  expect_identical(fc$cells$statistic, rep(c("r", "count"), c(5, 4)))
  expect_identical(fc$pairs$statistic, c("F", "F", "G", "Chi2"))
  expect_identical(fc$global$observed, 0.8)
  expect_identical(nrow(as.data.frame(fc)), 14L)
  expect_identical(as.data.frame(fc)$statistic[4], "F")   # the command's order kept
  one <- hand_made(model = "2")
  expect_identical(names(one$cells), c(csv, "p", "p_adjusted"))
  expect_identical(one$cells$p, fc$cells$p_max)
})

test_that("print shows the settings, then the significant links by adjusted P", {
  text <- capture.output(print(hand_made()))
  expect_match(text[2], "20 species at 8 sites, 60 presences, total abundance 75")
  expect_match(text[3], "999 permutations under models 2 and 4")
  expect_match(text[4], "two-sided; Holm adjustment over the 9 cells")
  expect_match(text[5], "Global test: S = 0.8, P = 0.003")
  expect_true(any(grepl("Significant links \\(adjusted P <= 0.05\\): 5 of 9 cells", text)))
  start <- grep("^Significant links", text)
  first_rows <- text[start + 1 + 1:5]   # after the line of column names
  # Smallest adjusted P first; equal ones by strength.
  expect_match(first_rows[1], "moisture +size .* 0.61")
  expect_match(first_rows[2], "moisture +diet: seeds")
  expect_match(first_rows[3], "soil: sand +diet: seeds")
  expect_match(first_rows[5], "soil: clay +diet: leaves")
  expect_true(any(grepl("0.1", capture.output(print(hand_made(), alpha = 0.1)))))
  expect_match(capture.output(print(hand_made(), alpha = 0.001))[7],
               "Significant links \\(adjusted P <= 0.001\\): 0 of 9 cells")
})

test_that("summary counts the significant cells by statistic and direction", {
  s <- summary(hand_made())
  expect_identical(s$cells$statistic, c("r", "count"))
  expect_identical(s$cells$cells, c(5, 4))
  expect_identical(s$cells$positive, c(1, 1))
  expect_identical(s$cells$negative, c(1, 1))
  expect_identical(s$pairs$significant, c(TRUE, FALSE, TRUE, TRUE))
  expect_output(print(s), "Pairs of variables \\(P <= 0.05: 3 of 4\\)")
})

test_that("plot colours significant links by direction and strength, the rest neutral", {
  fc <- hand_made()
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 900, height = 600)
  drawn <- plot(fc)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  # Adjusted P 0.004, 0.006, 1, 0.09, 0.09, 0.04, 0.04, 1, 0.05 with directions
  # +, -, +, +, -, +, -, 0, 0.
  expect_identical(drawn$shade, c(2L, 2L, 0L, 0L, 0L, 1L, 1L, 0L, 1L))
  expect_identical(drawn$symbol, c("**", "**", "", "", "", "*", "*", "", "*"))
  expect_identical(drawn$fill, c("#D6604D", "#4393C3", "#EEEEEE", "#EEEEEE", "#EEEEEE",
                                 "#F4A582", "#92C5DE", "#EEEEEE", "#CCCCCC"))
  # Rows: moisture, soil: sand, soil: clay; columns: size, diet: seeds, diet: leaves.
  expect_identical(drawn$row, c(1L, 1L, 1L, 2L, 3L, 2L, 2L, 3L, 3L))
  expect_identical(drawn$column, c(1L, 2L, 3L, 1L, 1L, 2L, 3L, 2L, 3L))
  # Above 0.05 a significant cell is marked +.
  pdf_file <- tempfile(fileext = ".pdf")
  grDevices::pdf(pdf_file)
  loose <- plot(fc, alpha = 0.1, main = "Beetles")
  grDevices::dev.off()
  expect_gt(file.size(pdf_file), 1000)
  expect_identical(loose$symbol[4:5], c("+", "+"))
  expect_error(plot(fc, alpha = 2), "`alpha` must be one number from 0 to 1",
               class = "lindqvar_error")
})

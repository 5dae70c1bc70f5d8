\name{fourth_corner}
\alias{fourth_corner}
\alias{lindqvar}
\title{Fourth-corner analysis of labelled tables}
\description{
Links the traits of species to the habitat of sites through the presences or abundances of
the species at the sites. Every trait is tested against every habitat variable with the
statistic its types call for, by permutation under models 2 and 4 at once (or under one
model), and the probabilities of the cells are adjusted for the number of cells. The
analysis is that of the command \command{lindqvar-max} on labelled tables: the same
matching of names, the same statistics and the same numbers, to the last bit.
}
\usage{
fourth_corner(community, traits, habitat, permutations = 9999, model = "max",
              tail = "two", adjust = "holm", threads = NULL)
}
\arguments{
  \item{community}{a data frame or a numeric (or logical) matrix of presences (0/1) or
    abundances (non-negative numbers), sites x species or species x sites: the row and
    column names say which. \code{TRUE}/\code{FALSE} count as 1/0.}
  \item{traits}{a data frame or matrix, species x traits, with the species names as row
    names. Numeric columns are quantitative; factor, character and logical columns are
    categorical.}
  \item{habitat}{a data frame or matrix, sites x habitat variables, with the site names as
    row names, typed like \code{traits}.}
  \item{permutations}{the number of permutations under each model, a whole number from 1.}
  \item{model}{\code{"max"} (models 2 and 4, each cell's probability the larger of the
    two) or one permutation model, 1 to 4.}
  \item{tail}{\code{"two"} (two-sided tests of r and of counts) or \code{"observed"} (the
    one-sided test in the observed direction). F, G, Chi2 and S are tested in their upper
    tail.}
  \item{adjust}{the adjustment of the cells' probabilities: \code{"holm"},
    \code{"bonferroni"}, \code{"bh"} (Benjamini-Hochberg) or \code{"none"}.}
  \item{threads}{the number of permutation workers, 1 to 256; \code{NULL} takes every core (or the
    environment variable \env{LINDQVAR_THREADS} when it is set). The results do not depend
    on it.}
}
\details{
Names are matched, not positions: the rows of \code{traits} are species, the rows of
\code{habitat} sites, and every species and site must appear in \code{community}. Rows may
come in any order. A missing value (\code{NA}), a name missing on one side, a duplicate name
or a negative presence is an error with the engine's message. An abundance of 3 counts as
three identical presences.

Cells: both variables quantitative give one correlation r; one categorical gives one r per
level (the level's 0/1 indicator against the quantitative variable) and, for the pair, the
one-way F; both categorical give one count per pair of levels and, for the pair, G and Chi2.
The global statistic S, the sum of r squared over the table with every level coded as a 0/1
variable, tests whether there is any link at all.

An interrupt (Ctrl-C, or Esc in a console) stops a run within a fraction of a second.
}
\value{
An object of class \code{"fourth_corner"}, a list with
  \item{cells}{a data frame, one row per cell, with the columns of the command's CSV:
    \code{habitat}, \code{habitat_level}, \code{trait}, \code{trait_level},
    \code{statistic} (\code{"r"} or \code{"count"}), \code{observed}, \code{p_model2},
    \code{p_model4}, \code{p_max} and \code{p_adjusted}; with one model \code{p} in place of
    the three. Levels are \code{""} for quantitative variables.}
  \item{pairs}{the F, G and Chi2 tests of each pair of variables, with the same columns
    (\code{p_adjusted} is \code{NA}: pair tests are not adjusted).}
  \item{global}{the row of S.}
  \item{direction}{one number per cell: 1 or -1 for a positive or negative link, 0 for
    neither. For r its sign; for a count whether it lies above or below the mean of its
    permutations under every model tested.}
  \item{settings}{the settings of the run.}
  \item{species, sites, presences, total_abundance}{what was matched.}
  \item{rows}{every row in the command's order.}
  \item{call}{the call.}
}
\seealso{
\code{\link{print.fourth_corner}} for printing, summarising and plotting the result.
}
\examples{
# The sample survey: ground beetles at 30 plots (abundances), their traits, the plots' habitat.
read <- function(name) read.csv(system.file("extdata", name, package = "lindqvar"),
                                row.names = 1, check.names = FALSE)
community <- read("community.csv")
traits <- read("traits.csv")
habitat <- read("habitat.csv")
fc <- fourth_corner(community, traits, habitat, permutations = 199, threads = 2)
fc
summary(fc)
head(as.data.frame(fc))
plot(fc)
}
\keyword{multivariate}
\keyword{htest}

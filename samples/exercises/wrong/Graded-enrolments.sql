-- Counts every enrolment, graded or not
SELECT CourseId, count(*) AS Graded FROM Enrollment GROUP BY CourseId

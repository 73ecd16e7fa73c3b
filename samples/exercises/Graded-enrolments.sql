SELECT CourseId, count(Grade) AS Graded FROM Enrollment GROUP BY CourseId

-- No Computer Science course that the student did not take
SELECT s.StudentName
FROM Student s
WHERE NOT EXISTS (
  SELECT * FROM Course c
  WHERE c.DeptId = 1
    AND NOT EXISTS (SELECT * FROM Enrollment e WHERE e.StudentId = s.StudentId AND e.CourseId = c.CourseId)
);
